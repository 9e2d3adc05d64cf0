// Draws the QR code of the controller's URL, which the panel passes in
// this page's own address.
(() => {
  'use strict';
  const target = new URLSearchParams(location.search).get('url') || '';
  document.getElementById('url').textContent = target;
  if (!/^http:\/\/[0-9a-zA-Z.:\-]+\/\?code=[a-z0-9]+$/.test(target)) return;
  const code = qrcode(0, 'M');  // the smallest version that holds it
  code.addData(target);
  code.make();
  const image = new Image();
  image.alt = target;
  image.src = code.createDataURL(8, 0);
  document.getElementById('qr').appendChild(image);
})();
