// Lists every stream of the compound files named on the command line as npm
// cfb reads them: "<file>\t<path below the root>\t<size>\t<FNV-1a 64 of the
// bytes in hex>". Exits with 3 when cfb is not installed.
let CFB;
try {
  CFB = require("cfb");
} catch (error) {
  process.stderr.write("npm cfb is not installed: " + error.message + "\n");
  process.exit(3);
}
const fs = require("node:fs");

function fnv1a(bytes) {
  let hash = 0xcbf29ce484222325n;
  for (const b of bytes) {
    hash ^= BigInt(b);
    hash = (hash * 0x100000001b3n) & 0xffffffffffffffffn;
  }
  return hash.toString(16);
}

for (const file of process.argv.slice(2)) {
  const container = CFB.read(fs.readFileSync(file), { type: "buffer" });
  const lines = [];
  container.FileIndex.forEach((entry, i) => {
    if (entry.type !== 2) return;
    const path = container.FullPaths[i].split("/").slice(1).join("/");
    const content = entry.content ? Buffer.from(entry.content) : Buffer.alloc(0);
    lines.push([file, path, entry.size, fnv1a(content)].join("\t"));
  });
  lines.sort();
  process.stdout.write(lines.map((l) => l + "\n").join(""));
}
