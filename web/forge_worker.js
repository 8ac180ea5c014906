// One of the page's forge workers, started as the page starts. The first
// message names the forge's JS (forge.js, web/forge_web.cpp), which the
// worker loads at once; the second brings the forge's program, compiled by
// the page meanwhile. The worker then answers {ready, jobs} (each job's file
// and piece, in the order to hand them out). Every later message is a job,
// answered with {job, bytes} or {job, error}.
// The forge's JS shares this global scope (it has its own run, Module...):
// the worker's names are its own.
'use strict';

var forgeSaid = [];
var forgeProgram = null;
var forgeCompiled = null;     // the compiled forge, once the page sends it
var forgeInstantiate = null;  // the forge's JS waiting for it

function forgeFailed(text) {
  self.postMessage({error: forgeSaid.concat([text]).join('; ')});
}

function forgeStart() {
  if (!forgeCompiled || !forgeInstantiate) return;
  var start = forgeInstantiate;
  forgeInstantiate = null;
  start(forgeCompiled);
}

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
  if (message.module) {
    forgeCompiled = message.module;
    forgeStart();
    return;
  }
  self.Module = {
    instantiateWasm: function (imports, done) {
      forgeInstantiate = function (compiled) {
        WebAssembly.instantiate(compiled, imports).then(function (instance) {
          done(instance, compiled);
        }, function (error) {
          forgeFailed('the forge did not start: ' + error);
        });
      };
      forgeStart();
      return {};
    },
    print: function (text) { forgeSaid.push(text); },
    printErr: function (text) { forgeSaid.push(text); },
    onAbort: function (what) { forgeFailed(String(what)); },
    onRuntimeInitialized: function () {
      forgeProgram = self.Module;
      var jobs = [];
      for (var job = 0; job < forgeProgram._zf_jobs(); ++job)
        jobs.push([forgeProgram._zf_job_file(job), forgeProgram._zf_job_piece(job)]);
      self.postMessage({ready: true, jobs: jobs});
    },
  };
  importScripts(message.script);
};
