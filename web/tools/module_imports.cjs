// The functions and data a WebAssembly side module imports from its main
// module, with the main module's own exports, as emcc's export list (a JSON
// array of "_name"), for -sEXPORTED_FUNCTIONS=@file.
//   node module_imports.cjs module.wasm out.json [_ownExport...]
'use strict';
const fs = require('fs');

const [modulePath, outPath, ...ownExports] = process.argv.slice(2);
const sideModule = new WebAssembly.Module(fs.readFileSync(modulePath));
const names = new Set(ownExports);
for (const entry of WebAssembly.Module.imports(sideModule)) {
  // env: functions and memory the main module provides; GOT.*: their addresses.
  if (entry.module !== 'env' && entry.module !== 'GOT.func' && entry.module !== 'GOT.mem') continue;
  if (entry.kind !== 'function' && entry.kind !== 'global') continue;
  if (entry.name.startsWith('__') && ['__memory_base', '__table_base', '__stack_pointer',
      '__indirect_function_table'].includes(entry.name)) continue;
  names.add('_' + entry.name);
}
fs.writeFileSync(outPath, JSON.stringify([...names].sort()) + '\n');
