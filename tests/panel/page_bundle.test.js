// The page bundler (panel/server/embed_pages.cmake) on small page folders:
// it follows every kind of string a require names, and fails the build on
// any require it cannot follow, rather than leave a module out of the page.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const CMAKE = process.env.KESTROVA_CMAKE || 'cmake';
const BUNDLER = path.join(__dirname, '../../panel/server/embed_pages.cmake');

// Bundles a page folder of `files`; the controller page's text, or the error.
function bundle(files) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'kestrova-bundle-'));
  try {
    fs.mkdirSync(path.join(folder, 'page'));
    const all = { 'controller.html': '<!-- modules main.js -->\n', 'pairing.html': '<p>pair</p>\n', ...files };
    for (const [name, text] of Object.entries(all)) fs.writeFileSync(path.join(folder, 'page', name), text);
    fs.writeFileSync(path.join(folder, 'list.json'), '{ "answer": 42 }');
    const output = path.join(folder, 'page_assets.cpp');
    const run = spawnSync(CMAKE, [`-DPAGE_DIR=${path.join(folder, 'page')}`, '-DQRCODE_JS=none', '-DNOSLEEP_JS=none',
      `-DOUTPUT=${output}`, '-P', BUNDLER], { encoding: 'utf8' });
    if (run.status !== 0) return { error: run.stderr };
    // The first byte array is the controller page.
    const bytes = fs.readFileSync(output, 'utf8').split('};')[0].match(/0x[0-9a-f]{2}/g);
    return { page: Buffer.from(bytes.map((b) => parseInt(b, 16))).toString('utf8') };
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

// The bundle as the browser runs it: what the entry module leaves in `seen`.
function run(page) {
  const script = page.match(/<script>\n([\s\S]*)<\/script>/)[1];
  const seen = [];
  new Function('seen', script)(seen);
  return seen;
}

test('the bundle holds every module required with any kind of quotes, and a list from the folder above', () => {
  const { page, error } = bundle({
    'main.js': "const a = require('./a.js');\nconst b = require(\"./b.js\");\nconst c = require(`./c.js`);\n" +
      "const list = require( '../list.json' );\nseen.push(a, b, c, list.answer);\n",
    'a.js': "module.exports = 'a' + require('./b.js');\n", 'b.js': "module.exports = 'b';\n", 'c.js': "module.exports = 'c';\n",
  });
  assert.equal(error, undefined);
  assert.deepEqual(run(page), ['ab', 'b', 'c', 42]);
});

test('a require the bundler cannot follow fails the build, naming the module', () => {
  const cases = [
    ['a name in a variable', "const name = './a.js';\nrequire(name);\n", /main\.js: 1 require\( calls, of which 0/],
    ['a template with a placeholder', 'require(`./${"a"}.js`);\n', /main\.js: 1 require\( calls, of which 0/],
    ['a bare name', "require('fs');\n", /main\.js: 1 require\( calls, of which 0/],
    ['quotes that differ', "require('./a.js\");\n", /opens and closes its string with different quotes/],
    ['a module that is not there', "require('./gone.js');\n", /main\.js requires \.\/gone\.js, which is not in/],
  ];
  for (const [what, main, message] of cases) {
    const { error } = bundle({ 'main.js': main, 'a.js': "module.exports = 'a';\n" });
    assert.match((error || '').replace(/\s+/g, ' '), message, what);
  }
});
