// kestrova-panel's console and its start-up choices, run for real under
// Wine: --remember keeps the pairing code beside the panel so that a paired
// page connects again after a restart, --new-code draws a new one, a
// remembered file that cannot be used stops the panel and stays as it was,
// a port in use is named in words, --open says when no browser opened, and
// a second panel on the PC refuses to start.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const h = require('./harness');
const raw = require('./raw_client');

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
  assert.doesNotMatch(panel.output, /released/, 'nothing was held, and the start-up says so by saying nothing');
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
    ['is a link to nothing', () => fs.symlinkSync(path.join(folder, 'gone'), codeFile),
      /kestrova-panel: .*kestrova-panel\.code is a link to something that is not there; not replacing it: remove the link/],
  ];
  const entries = () => fs.readdirSync(folder).sort().join(' ');
  const look = () => {
    const stat = fs.lstatSync(codeFile);
    if (stat.isSymbolicLink()) return `link to ${fs.readlinkSync(codeFile)}`;
    return stat.isDirectory() ? 'folder' : fs.readFileSync(codeFile, 'latin1');
  };
  for (const [what, make, message] of cases) {
    make();
    const before = look();
    const listed = entries();
    const args = what === 'is a link to nothing' ? [['--remember'], ['--new-code']] : [['--remember']];
    for (const flags of args) {
      const { code, output } = await refusal(['--port', '0', ...flags]);
      assert.equal(code, 1, `${what}, ${flags}: ${output}`);
      assert.match(output, message, `${what}, ${flags}`);
      assert.doesNotMatch(output, /holding the block|ready/, `${what}: it started`);
      assert.equal(look(), before, `${what}: the file changed`);
      assert.equal(entries(), listed, `${what}: a temporary file was left`);
    }
    fs.rmSync(codeFile, { recursive: true, force: true });
  }
});

test('what lies where a temporary file went before deletes nothing and blocks nothing', async () => {
  const codeFile = path.join(folder, CODE_FILE);
  const planted = `${codeFile}.tmp`;
  const victim = path.join(folder, 'victim.txt');
  const cases = [
    ['a link to another file', () => { fs.writeFileSync(victim, 'precious'); fs.symlinkSync(victim, planted); }],
    ['a link to nothing', () => fs.symlinkSync(path.join(folder, 'gone'), planted)],
    ['a folder', () => fs.mkdirSync(planted)],
    ['a file', () => fs.writeFileSync(planted, 'left by a run that died')],
  ];
  for (const [what, plant] of cases) {
    for (const flags of [['--remember'], ['--new-code']]) {
      fs.rmSync(codeFile, { force: true });
      plant();
      const listed = fs.readdirSync(folder).sort();
      const panel = await startPanel(['--port', '0', ...flags]);
      assert.equal(fs.readFileSync(codeFile, 'latin1'), `${panel.code}\r\n`, `${what}, ${flags}`);
      assert.equal(await panel.stop(), 0);
      if (fs.existsSync(victim)) assert.equal(fs.readFileSync(victim, 'latin1'), 'precious', `${what}: the target changed`);
      assert.ok(fs.lstatSync(planted), `${what}, ${flags}: what was planted was deleted`);
      assert.deepEqual(fs.readdirSync(folder).sort(), [...new Set([...listed, CODE_FILE])].sort(),
        `${what}, ${flags}: a temporary file was left`);
      fs.rmSync(planted, { recursive: true, force: true });
      fs.rmSync(victim, { force: true });
    }
  }
  fs.rmSync(codeFile, { force: true });
});

test('N at the console drops every controller, and only the new code pairs', async () => {
  const codeFile = path.join(folder, CODE_FILE);
  for (const flags of [[], ['--remember']]) {
    const panel = await startPanel(['--port', '0', ...flags]);
    assert.match(panel.output, /Press N in this console to drop every controller and draw a new pairing code\.\n/);
    const socket = await raw.openSocket(panel.port, panel.code);
    const stopBeating = raw.keepBeating(socket);
    await panel.waitFor(/controller connected from 127\.0\.0\.1/);
    panel.child.stdin.write('n');
    const left = await panel.waitFor(/controller from 127\.0\.0\.1 left: ([^\n]*)\n/);
    assert.match(left[1], /drew a new pairing code/);
    await panel.waitFor(/dropped every controller, and everything they held was released/);
    const found = await panel.waitFor(URL_LINE);
    const newCode = found[3];
    assert.notEqual(newCode, panel.code);
    await Promise.race([socket.ended, h.sleep(3000)]);
    stopBeating();
    assert.match(raw.closeOf(socket)?.reason ?? '', /drew a new pairing code/);
    socket.destroy();
    if (flags.length) assert.equal(fs.readFileSync(codeFile, 'latin1'), `${newCode}\r\n`);

    for (const [code, status] of [[panel.code, 403], [newCode, 200]]) {
      const asker = await raw.connect(panel.port);
      asker.write(raw.requestHead(panel.port, `/?code=${code}`, { Connection: 'close' }));
      await Promise.race([asker.ended, h.sleep(3000)]);
      asker.destroy();
      assert.match(asker.received.toString(), new RegExp(`^HTTP/1\\.1 ${status}`), `code ${code}`);
    }
    assert.equal(await panel.stop(), 0);
  }
  fs.rmSync(codeFile, { force: true });
});

test('a refused page says why and what to do, in words that follow whether the code is kept', async () => {
  for (const [flags, words] of [[[], /draws a new code each time it starts/], [['--remember'], /keeps its code across restarts/]]) {
    const panel = await startPanel(['--port', '0', ...flags]);
    const context = await browser.newContext({ viewport: { width: 390, height: 844 } });
    const page = await context.newPage();
    const answer = await page.goto(`http://127.0.0.1:${panel.port}/?code=aaaaaaaaaaaaaaaa`);
    assert.equal(answer.status(), 403);
    assert.equal(await page.textContent('h1'), 'Wrong or missing pairing code');
    assert.match(await page.textContent('.why'), words);
    assert.match(await page.textContent('.do'), /Open the address the panel printed/);
    const box = await page.$eval('main', (main) => main.getBoundingClientRect().toJSON());
    assert.ok(box.left >= 0 && box.right <= 390, `the message is wider than a phone: ${JSON.stringify(box)}`);
    if (process.env.KESTROVA_SCREENSHOTS) {
      await page.screenshot({ path: path.join(process.env.KESTROVA_SCREENSHOTS, `refused${flags.join('')}.png`) });
    }
    await context.close();
    assert.equal(await panel.stop(), 0);
  }
  fs.rmSync(path.join(folder, CODE_FILE), { force: true });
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
    const pairing = panel.output.match(/No address a phone can reach, so no QR code: --bind 127\.0\.0\.1 keeps the panel to this PC\.\nThe pairing page says so, with what to do: open\n {2}(http:\S+\/pair\?\S+&why=bind&lan=0)\n/);
    assert.doesNotMatch(panel.output, /QR code of/);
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

test('a second panel names the one that runs and does not start, unless told to; the claim goes with its panel', async () => {
  const first = await startPanel(['--port', '0']);
  const second = await refusal(['--port', '0']);
  assert.equal(second.code, 1, second.output);
  assert.match(second.output, new RegExp(`^kestrova-panel: another kestrova-panel runs on this PC \\(process \\d+, port ${first.port}\\): ` +
    'one panel writes the block, so this one does not start; .*--second-panel to run both\n'));
  assert.doesNotMatch(second.output, /holding the block|ready/);

  const beside = await startPanel(['--port', '0', '--second-panel']);
  assert.match(beside.output, new RegExp(`another kestrova-panel runs on this PC \\(process \\d+, port ${first.port}\\); ` +
    'starting beside it, as --second-panel asks: both write the block\n'));
  assert.equal(await beside.stop(), 0);

  // Killed, the first lets go of the claim all the same.
  first.child.kill('SIGKILL');
  await first.exited;
  await first.stop();
  const next = await startPanel(['--port', '0']);
  assert.doesNotMatch(next.output, /another kestrova-panel/);
  assert.equal(await next.stop(), 0);
});

test('panels started together on one code file all end with the one code it keeps', async () => {
  const codeFile = path.join(folder, CODE_FILE);
  for (const flags of [['--remember'], ['--new-code']]) {
    if (flags[0] === '--new-code') fs.writeFileSync(codeFile, 'abcdefghijkmnpqr\r\n');
    else fs.rmSync(codeFile, { force: true });
    const panels = await Promise.all([0, 1].map(() => startPanel(['--port', '0', '--second-panel', ...flags])));
    const kept = fs.readFileSync(codeFile, 'latin1');
    for (const panel of panels) assert.equal(`${panel.code}\r\n`, kept, `${flags}: ${panel.output}`);
    const claimed = panels.filter((panel) => /\(a new code, remembered in /.test(panel.output));
    assert.equal(claimed.length, 1, `${flags}: panels that say their new code is remembered:\n${panels.map((p) => p.output).join('\n')}`);
    assert.notEqual(kept, 'abcdefghijkmnpqr\r\n', `${flags}: no new code`);
    for (const panel of panels) assert.equal(await panel.stop(), 0);
    assert.deepEqual(fs.readdirSync(folder).filter((name) => name.startsWith(CODE_FILE)), [CODE_FILE], `${flags}: a temporary file was left`);
  }
  fs.rmSync(codeFile, { force: true });
});
