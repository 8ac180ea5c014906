// One of the page's forge workers: told which data file to make, with the
// forge's program already compiled by the page, it runs the forge (forge.js,
// web/forge_web.cpp) and posts the file's bytes back, or what went wrong.
'use strict';

self.onmessage = function (event) {
  var job = event.data;  // {script, module, which}
  var said = [];
  var answered = false;
  var answer = function (message, transfer) {
    if (answered) return;
    answered = true;
    self.postMessage(message, transfer || []);
  };
  self.Module = {
    instantiateWasm: function (imports, done) {
      WebAssembly.instantiate(job.module, imports).then(function (instance) {
        done(instance, job.module);
      }, function (error) {
        answer({error: 'the forge did not start: ' + error});
      });
      return {};
    },
    print: function (text) { said.push(text); },
    printErr: function (text) { said.push(text); },
    onAbort: function (what) { answer({error: said.concat([String(what)]).join('; ')}); },
    onRuntimeInitialized: function () {
      try {
        var at = self.Module._zf_forge(job.which);
        if (!at) throw new Error('no data file ' + job.which);
        var bytes = self.Module.HEAPU8.slice(at, at + self.Module._zf_size());
        answer({bytes: bytes}, [bytes.buffer]);
      } catch (error) {
        answer({error: said.concat([String(error && error.message || error)]).join('; ')});
      }
    },
  };
  importScripts(job.script);
};
