// Static servers of one folder on a free port of 127.0.0.1, for the browser
// tests: only the folder's own files, nothing above it. serve() is a plain
// one in this process (no compression, no caching headers: any static
// server); startServe() runs the project's own, scripts/serve.
'use strict';

const fs = require('fs');
const http = require('http');
const path = require('path');
const {spawn} = require('child_process');

const types = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.css': 'text/css',
               '.png': 'image/png'};

function serve(directory) {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    const file = path.join(directory, name === '/' ? 'index.html' : path.normalize(name));
    if (!file.startsWith(directory + path.sep)) {
      response.writeHead(403);
      response.end();
      return;
    }
    fs.readFile(file, (error, bytes) => {
      if (error) {
        response.writeHead(404);
        response.end();
        return;
      }
      response.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream'});
      response.end(bytes);
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// scripts/serve on a free port: {url, close, process}, once it listens.
function startServe(directory) {
  const script = path.join(__dirname, '..', '..', 'scripts', 'serve');
  const child = spawn('python3', [script, '--port', '0', '--quiet', directory], {stdio: ['ignore', 'pipe', 'inherit']});
  process.on('exit', () => child.kill());  // never left running when a test fails
  return new Promise((resolve, reject) => {
    let said = '';
    child.stdout.on('data', (chunk) => {
      said += chunk;
      const m = /http:\/\/127\.0\.0\.1:(\d+)\//.exec(said);
      if (m) resolve({url: m[0], port: Number(m[1]), process: child, close: () => child.kill()});
    });
    child.on('exit', (code) => reject(new Error(`scripts/serve ended (exit ${code}) before it listened`)));
  });
}

module.exports = {serve, startServe};
