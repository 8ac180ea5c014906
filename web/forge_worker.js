// One of the page's forge workers. The first message brings the forge's
// program (forge.js, web/forge_web.cpp) already compiled by the page; the
// worker starts it and answers {ready, pictures} (the archive's entry count).
// Every later message is a job (-1 the music, -2 the scene, 0 and up one
// picture of the archive), answered with {job, bytes} or {job, error}.
// The forge's JS shares this global scope (it has its own run, Module...):
// the worker's names are its own.
'use strict';

var forgeSaid = [];
var forgeProgram = null;

function forgeJob(job) {
  try {
    var at = forgeProgram._zf_forge(job);
    if (!at) throw new Error('no such job ' + job);
    var bytes = forgeProgram.HEAPU8.slice(at, at + forgeProgram._zf_size());
    self.postMessage({job: job, bytes: bytes}, [bytes.buffer]);
  } catch (error) {
    self.postMessage({job: job, error: forgeSaid.concat([String(error && error.message || error)]).join('; ')});
  }
}

self.onmessage = function (event) {
  var message = event.data;
  if (forgeProgram) {
    forgeJob(message.job);
    return;
  }
  self.Module = {
    instantiateWasm: function (imports, done) {
      WebAssembly.instantiate(message.module, imports).then(function (instance) {
        done(instance, message.module);
      }, function (error) {
        self.postMessage({error: 'the forge did not start: ' + error});
      });
      return {};
    },
    print: function (text) { forgeSaid.push(text); },
    printErr: function (text) { forgeSaid.push(text); },
    onAbort: function (what) { self.postMessage({error: forgeSaid.concat([String(what)]).join('; ')}); },
    onRuntimeInitialized: function () {
      forgeProgram = self.Module;
      self.postMessage({ready: true, pictures: forgeProgram._zf_pictures()});
    },
  };
  importScripts(message.script);
};
