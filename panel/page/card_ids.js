// The card the page holds to the reader: an Aime ID of 20 decimal digits
// (ten bytes, two digits a byte) or a FeliCa IDm of 16 hex digits (eight
// bytes, most significant first), typed in or generated.
const Wire = require('./wire.js');

const CardIds = {
  AIME: 0,
  FELICA: 1,

  normalise(text) { return String(text || '').replace(/[\s-]/g, ''); },
  isAime(text) { return /^[0-9]{20}$/.test(CardIds.normalise(text)); },
  isFelica(text) { return /^[0-9a-fA-F]{16}$/.test(CardIds.normalise(text)); },

  // The 10 bytes of the block's card_id field, or null for a bad ID.
  bytes(kind, text) {
    const id = CardIds.normalise(text);
    const bytes = new Uint8Array(Wire.CARD_ID_BYTES);
    if (kind === CardIds.AIME) {
      if (!CardIds.isAime(id)) return null;
      for (let i = 0; i < 10; i++) bytes[i] = (Number(id[2 * i]) << 4) | Number(id[2 * i + 1]);
    } else {
      if (!CardIds.isFelica(id)) return null;
      for (let i = 0; i < 8; i++) bytes[i] = parseInt(id.substr(2 * i, 2), 16);
    }
    return bytes;
  },

  // Random IDs of the same shape as the ones the card reader makes.
  randomAime(random = CardIds.cryptoRandom) {
    let digits = '';
    const values = random(20);
    for (let i = 0; i < 20; i++) {
      let digit = values[i] % 10;
      if (i === 0 && digit === 3) digit = 0;  // a generated Aime ID never begins with 3
      digits += digit;
    }
    return digits;
  },
  randomFelica(random = CardIds.cryptoRandom) {
    const values = random(8);
    values[0] &= 0x0f;  // begins with 0
    return Array.from(values, (v) => v.toString(16).padStart(2, '0')).join('').toUpperCase();
  },
  cryptoRandom(count) {
    const values = new Uint8Array(count);
    crypto.getRandomValues(values);
    return values;
  },
};
module.exports = CardIds;
