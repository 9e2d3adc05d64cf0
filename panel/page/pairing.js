// Draws the QR code of the controller's URL, which the panel passes in
// this page's own address with what the page should say: lan=0 when no
// address of this PC is one a phone can reach (the URL then works on this
// PC only, and a QR code of it would lead a phone nowhere), with why= its
// cause (bind, network or listing), kept=1 when the code stays the same
// from one start to the next.
(() => {
  'use strict';
  const $ = (id) => document.getElementById(id);
  const query = new URLSearchParams(location.search);
  const target = query.get('url') || '';
  $('url').textContent = target;
  const kept = query.get('kept') === '1';
  $('code-new').hidden = kept;
  $('code-kept').hidden = !kept;
  if (query.get('lan') === '0') {
    $('title').textContent = 'No address a phone can reach';
    $('how').textContent = 'This address works in a browser on this PC only:';
    $('unreachable').hidden = false;
    const why = ['bind', 'network', 'listing'].includes(query.get('why')) ? query.get('why') : 'network';
    document.querySelector(`#unreachable [data-why="${why}"]`).hidden = false;
    $('qr').hidden = true;
    return;
  }
  if (!/^http:\/\/[0-9a-zA-Z.:\-]+\/\?code=[a-z0-9]+$/.test(target)) return;
  const code = qrcode(0, 'M');  // the smallest version that holds it
  code.addData(target);
  code.make();
  const image = new Image();
  image.alt = target;
  image.src = code.createDataURL(8, 0);
  document.getElementById('qr').appendChild(image);
})();
