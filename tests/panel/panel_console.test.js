// kestrova-panel's console and its start-up choices, run for real under
// Wine: --remember keeps the pairing code beside the panel so that a paired
// page connects again after a restart, --new-code draws a new one, a
// remembered file that cannot be used stops the panel and stays as it was,
// a port in use is named in words, and --open says when no browser opened.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const h = require('./harness');

const CODE_FILE = 'kestrova-panel.code';
const URL_LINE = /(http:\/\/127\.0\.0\.1:(\d+)\/\?code=([a-z0-9]+))/;

// A copy of the panel in a folder of its own, so that its remembered code
// lies there and not beside the build tree's panel.
let folder, panelExe, browser;

before(h.setUp(async () => {
  folder = fs.mkdtempSync(path.join(os.tmpdir(), 'kestrova-panel-console-'));
  panelExe = path.join(folder, 'kestrova-panel.exe');
  fs.copyFileSync(path.join(h.X64_BIN, 'kestrova-panel.exe'), panelExe);
  browser = await h.launchBrowser();
}));

after(() => h.tearDown({ browser, folder }));

function runPanel(args) {
  return new h.WineProgram(panelExe, ['--bind', '127.0.0.1', '--keys', 'off', ...args]);
}

// A panel that started; its URL, port and code.
async function startPanel(args) {
  const panel = runPanel(args);
  const found = await panel.waitFor(URL_LINE);
  await panel.waitFor(/ready\n/);
  Object.assign(panel, { url: found[1], port: Number(found[2]), code: found[3] });
  return panel;
}

// A panel that must refuse to start: its exit code and output.
async function refusal(args) {
  const panel = runPanel(args);
  const code = await Promise.race([panel.exited, h.sleep(30000).then(() => 'hung')]);
  await panel.stop();
  return { code, output: panel.output };
}

test('--remember keeps the code across a restart, and the paired page connects again by itself', async () => {
  const codeFile = path.join(folder, CODE_FILE);
  let panel = await startPanel(['--port', '0', '--remember']);
  assert.match(panel.output, /\(a new code, remembered in Z:.*kestrova-panel\.code; --new-code draws a new one\)/);
  assert.match(panel.output, /\/pair\?\S+&lan=0&kept=1\n/, 'the pairing page is told the code is kept');
  assert.equal(fs.readFileSync(codeFile, 'latin1'), `${panel.code}\r\n`);
  // Wine keeps Unix permissions: the owner's, and the owner's group less
  // the umask; others get nothing.
  assert.equal(fs.statSync(codeFile).mode & 0o007, 0, `mode ${(fs.statSync(codeFile).mode & 0o777).toString(8)}`);
  const { port, code } = panel;

  const { context, page } = await h.openController(browser, panel.url);
  await panel.waitFor(/controller connected from 127\.0\.0\.1/);
  assert.equal(await panel.stop(), 0);
  await page.waitForFunction(() => !document.getElementById('status').classList.contains('connected'));

  panel = await startPanel(['--port', String(port), '--remember']);
  assert.equal(panel.code, code, 'the remembered code');
  assert.match(panel.output, /\(the code remembered in Z:.*kestrova-panel\.code; --new-code draws a new one\)/);
  await panel.waitFor(/controller connected from 127\.0\.0\.1/);
  await page.waitForFunction(() => document.getElementById('status').classList.contains('connected'));
  assert.equal(await panel.stop(), 0);

  // A new code: the page paired before is refused, and the file holds the new one.
  panel = await startPanel(['--port', String(port), '--new-code']);
  assert.notEqual(panel.code, code);
  assert.match(panel.output, /\(a new code, remembered in /);
  assert.equal(fs.readFileSync(codeFile, 'latin1'), `${panel.code}\r\n`);
  await h.sleep(3000);
  assert.doesNotMatch(panel.since(), /controller connected/);
  assert.equal(await panel.stop(), 0);
  assert.doesNotMatch(panel.output, /\b0 requests refused/, 'the old page tried and was refused');
  await context.close();
});

test('a remembered file that cannot be used stops the panel and is left as it was', async () => {
  const codeFile = path.join(folder, CODE_FILE);
  fs.rmSync(codeFile, { recursive: true, force: true });
  const cases = [
    ['holds someone else\'s text', () => fs.writeFileSync(codeFile, 'port=8732\r\n'),
      /kestrova-panel: .*kestrova-panel\.code holds no pairing code; not replacing it: .*--new-code/],
    ['is a folder', () => fs.mkdirSync(codeFile),
      /kestrova-panel: cannot read the remembered pairing code in .*kestrova-panel\.code \(access denied\); not replacing a file it cannot read/],
  ];
  for (const [what, make, message] of cases) {
    make();
    const before = fs.statSync(codeFile).isDirectory() ? 'folder' : fs.readFileSync(codeFile, 'latin1');
    const { code, output } = await refusal(['--port', '0', '--remember']);
    assert.equal(code, 1, `${what}: ${output}`);
    assert.match(output, message, what);
    assert.doesNotMatch(output, /holding the block|ready/, `${what}: it started`);
    const after = fs.statSync(codeFile).isDirectory() ? 'folder' : fs.readFileSync(codeFile, 'latin1');
    assert.equal(after, before, `${what}: the file changed`);
    assert.ok(!fs.existsSync(`${codeFile}.tmp`), `${what}: a temporary file was left`);
    fs.rmSync(codeFile, { recursive: true, force: true });
  }
});

test('a port already in use is named in words', async () => {
  const taken = net.createServer();
  await new Promise((resolve) => taken.listen(0, '127.0.0.1', resolve));
  try {
    const { code, output } = await refusal(['--port', String(taken.address().port)]);
    assert.equal(code, 1, output);
    assert.match(output, /cannot listen on 127\.0\.0\.1 port \d+: address already in use \(Windows socket error 10048\) \(another program may hold the port: choose another with --port\)\n/);
    assert.doesNotMatch(output, /Unknown error/);
  } finally {
    taken.close();
  }
});

// The prefix's handler of web addresses, read and set with Wine's reg.exe.
const HTTP_COMMAND = 'HKCR\\http\\shell\\open\\command';
function reg(...args) {
  const run = spawnSync(path.join(h.ROOT, 'cmake/wine-run.sh'), ['reg', ...args], { encoding: 'latin1' });
  return { ok: run.status === 0, output: run.stdout };
}

test('--open says when no browser could be started, and gives the address to open by hand', async () => {
  const saved = reg('query', HTTP_COMMAND, '/ve').output.match(/REG_SZ\s+(.*?)\r?\n/);
  assert.ok(reg('add', HTTP_COMMAND, '/ve', '/d', '"C:\\windows\\system32\\no-such-browser.exe" "%1"', '/f').ok);
  try {
    const panel = await startPanel(['--port', '0', '--open']);
    const pairing = panel.output.match(/QR code of .* for a phone's camera: open\n {2}(http:\S+\/pair\?\S+)\n/);
    assert.ok(pairing, panel.output);
    assert.match(panel.output, /on this PC: could not open a browser \(the browser's program was not found\); open this address by hand:\n {2}(\S+)\n/);
    assert.equal(panel.output.match(/open this address by hand:\n {2}(\S+)\n/)[1], pairing[1]);
    assert.doesNotMatch(panel.output, /opening it now|handed to the default browser/);
    assert.equal(await panel.stop(), 0);
  } finally {
    if (saved) reg('add', HTTP_COMMAND, '/ve', '/d', saved[1], '/f');
    else reg('delete', HTTP_COMMAND, '/f');
  }
});
