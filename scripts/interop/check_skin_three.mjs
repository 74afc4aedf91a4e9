// Loads skinned glTF files that rigmint wrote with three.js's GLTFLoader, as a web page or game
// would: node check_skin_three.mjs NODE_MODULES FILE...
// Each file must give a SkinnedMesh for every mesh of the file, each bound to a Skeleton of
// every joint of the file's skin, in the skin's order, and every vertex weighted to at most four
// of them with weights that sum to 1. Prints one line per file; exits 1 on any difference.
import fs from 'fs';
import path from 'path';
import {pathToFileURL} from 'url';

// A .gltf's embedded buffer is fetched as a data: URL, which three reports progress on with
// the browser's ProgressEvent; node has fetch but no ProgressEvent.
globalThis.ProgressEvent ??= class ProgressEvent extends Event {
  constructor(type, init = {}) {
    super(type);
    Object.assign(this, init);
  }
};

const modules = path.resolve(process.argv[2]);
const load = (file) => import(pathToFileURL(path.join(modules, file)).href);
const THREE = await load('three/build/three.module.js');
const {GLTFLoader} = await load('three/examples/jsm/loaders/GLTFLoader.js');

// The JSON part of a .glb or .gltf.
function json(bytes) {
  if (bytes.subarray(0, 4).toString() !== 'glTF') return JSON.parse(bytes.toString());
  const length = bytes.readUInt32LE(12);
  return JSON.parse(bytes.subarray(20, 20 + length).toString());
}

function parse(bytes) {
  const buffer = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
  return new Promise((resolve, reject) => new GLTFLoader().parse(buffer, '', resolve, reject));
}

let failed = 0;
for (const file of process.argv.slice(3)) {
  const name = path.basename(file);
  const problems = [];
  try {
    const bytes = fs.readFileSync(file);
    const gltf = json(bytes);
    const joints = gltf.skins[0].joints.length;
    const loaded = await parse(bytes);
    const skinned = [];
    loaded.scene.traverse((o) => {
      if (o.isSkinnedMesh) skinned.push(o);
    });
    if (skinned.length !== gltf.meshes.length) {
      problems.push(`${skinned.length} SkinnedMeshes, not ${gltf.meshes.length}`);
    }
    let vertices = 0;
    for (const mesh of skinned) {
      const skeleton = mesh.skeleton;
      if (!(skeleton instanceof THREE.Skeleton) || skeleton.bones.length !== joints) {
        problems.push(`${mesh.name}: a skeleton of ${skeleton ? skeleton.bones.length : 0} ` +
                      `bones, not ${joints}`);
        continue;
      }
      const expected = gltf.skins[0].joints.map((j) => gltf.nodes[j].name);
      const got = skeleton.bones.map((b) => b.userData.name ?? b.name);
      if (new Set(skeleton.bones).size !== joints || got.some((n, i) => n !== expected[i])) {
        problems.push(`${mesh.name}: the skeleton's bones are not the skin's joints in order`);
      }
      const weights = mesh.geometry.getAttribute('skinWeight');
      const indices = mesh.geometry.getAttribute('skinIndex');
      if (!weights || !indices) {
        problems.push(`${mesh.name}: no skin weights`);
        continue;
      }
      for (let v = 0; v < weights.count; ++v) {
        let sum = 0;
        for (let k = 0; k < 4; ++k) {
          sum += weights.getComponent(v, k);
          if (indices.getComponent(v, k) >= joints) problems.push(`${mesh.name}: a joint past the skin`);
        }
        if (Math.abs(sum - 1) > 1e-6) {
          problems.push(`${mesh.name}: vertex ${v}'s weights sum to ${sum}`);
          break;
        }
      }
      vertices += weights.count;
    }
    console.log(`three: ${name}: ${skinned.length} SkinnedMeshes, ${vertices} vertices, ` +
                `skeletons of ${joints} joints: ${problems.length ? problems.join('; ') : 'ok'}`);
  } catch (e) {
    problems.push(String(e && e.message ? e.message : e));
    console.log(`three: ${name}: ${problems.join('; ')}`);
  }
  if (problems.length) failed = 1;
}
process.exit(failed);
