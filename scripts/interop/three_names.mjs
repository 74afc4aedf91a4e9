// Loads each .glb named with three.js's GLTFLoader, as a web page would, and checks that every
// joint keeps the name the file gives it: `getObjectByName(NAME)` must find that joint.
//
//   node three_names.mjs NODE_MODULES FILE.glb...
//
// Prints one line per file; exits 1 when a joint is missing or renamed, or a file does not load.
import fs from 'fs';
import path from 'path';
import {pathToFileURL} from 'url';

const modules = path.resolve(process.argv[2]);
const {GLTFLoader} =
    await import(pathToFileURL(path.join(modules, 'three/examples/jsm/loaders/GLTFLoader.js')));

// The JSON chunk of a .glb: the names as written.
function jsonOf(bytes) {
  const length = bytes.readUInt32LE(12);
  return JSON.parse(bytes.subarray(20, 20 + length).toString('utf8'));
}

let failed = 0;
for (const file of process.argv.slice(3)) {
  const bytes = fs.readFileSync(file);
  const json = jsonOf(bytes);
  const buffer = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length);
  let gltf;
  try {
    gltf = await new Promise((resolve, reject) => new GLTFLoader().parse(buffer, '', resolve, reject));
  } catch (e) {
    console.log(`three.js: ${path.basename(file)}: does not load: ${e.message || e}`);
    failed = 1;
    continue;
  }
  const problems = [];
  let joints = 0;
  for (const skin of json.skins || []) {
    for (const node of skin.joints) {
      const name = json.nodes[node].name;
      const loaded = await gltf.parser.getDependency('node', node);
      const found = gltf.scene.getObjectByName(name);
      ++joints;
      if (loaded.name !== name) {
        problems.push(`joint ${name} is called ${loaded.name}`);
      } else if (found !== loaded) {
        problems.push(`getObjectByName("${name}") finds another node`);
      }
    }
  }
  if (problems.length > 0) {
    failed = 1;
    console.log(`three.js: ${path.basename(file)}: ${problems.length} of ${joints} joints renamed`);
    for (const p of problems.slice(0, 8)) console.log(`  ${p}`);
  } else {
    console.log(`three.js: ${path.basename(file)}: ${joints} joints, every name kept`);
  }
}
process.exit(failed);
