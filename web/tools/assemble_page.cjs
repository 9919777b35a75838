// The page's folder: the page's own files, the two modules beside them, the
// worker's source as one function (worker-scope.js: the module's loader, the
// TIFF reader and the worker), modules.js, the modules' bytes in base64 for a
// page opened from the file system, which may fetch nothing, and sw.js, the
// service worker that keeps the files of a served page.
//   node assemble_page.cjs SOURCE_DIR MODULE_DIR PAGE_DIR
'use strict';
const fs = require('fs');
const path = require('path');

const [sourceDir, moduleDir, pageDir] = process.argv.slice(2);
fs.mkdirSync(pageDir, {recursive: true});
for (const name of ['index.html', 'page.css', 'page.js']) {
  fs.copyFileSync(path.join(sourceDir, name), path.join(pageDir, name));
}
fs.copyFileSync(path.join(moduleDir, 'cthost.wasm'), path.join(pageDir, 'cthost.wasm'));

const parts = [
  fs.readFileSync(path.join(moduleDir, 'cthost.js'), 'utf8'),
  fs.readFileSync(path.join(sourceDir, 'tiff.js'), 'utf8'),
  fs.readFileSync(path.join(sourceDir, 'worker.js'), 'utf8'),
];
fs.writeFileSync(path.join(pageDir, 'worker-scope.js'),
    '// Built from cthost.js, tiff.js and worker.js: the page starts a worker with this function as its source.\n' +
    'self.CtWorkerScope = function () {\n' + parts.join('\n') + '\n};\n');

// The service worker, named for this build's files.
const crypto = require('crypto');
const hash = crypto.createHash('sha256');
for (const name of ['index.html', 'page.css', 'page.js', 'worker-scope.js', 'cthost.wasm', 'ctfilter.wasm']) {
  hash.update(fs.readFileSync(path.join(pageDir, name)));
}
fs.writeFileSync(path.join(pageDir, 'sw.js'), fs.readFileSync(path.join(sourceDir, 'sw.js'), 'utf8')
    .replace('@VERSION@', hash.digest('hex').slice(0, 16)));

const Base64 = (name) => fs.readFileSync(path.join(pageDir, name)).toString('base64');
fs.writeFileSync(path.join(pageDir, 'modules.js'),
    '// cthost.wasm and ctfilter.wasm, for a page opened from the file system.\n' +
    'self.CtModuleBytes = {host: "' + Base64('cthost.wasm') + '", filter: "' + Base64('ctfilter.wasm') + '"};\n');
