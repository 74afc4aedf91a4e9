// Runs the Khronos glTF validator on every file named: node validate.js NODE_MODULES FILE...
// Prints each file's counts and messages; exits 1 when any file has an error or a warning.
const fs = require('fs');
const path = require('path');
const validator = require(path.resolve(process.argv[2], 'gltf-validator'));

(async () => {
  let faulty = 0;
  for (const file of process.argv.slice(3)) {
    const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)),
                                                 {uri: path.basename(file), maxIssues: 0});
    const n = report.issues;
    console.log(`${path.basename(file)}: ${n.numErrors} errors, ${n.numWarnings} warnings, ` +
                `${n.numInfos} infos, ${n.numHints} hints`);
    for (const m of n.messages) console.log(`  ${m.code} ${m.pointer || ''}: ${m.message}`);
    if (n.numErrors > 0 || n.numWarnings > 0) faulty = 1;
  }
  process.exit(faulty);
})().catch((e) => {
  console.error(`validate.js: ${e.message || e}`);
  process.exit(1);
});
