// The pages' helpers for bytes: a file's bytes as the string of one
// character per byte that the browser's storage and base64 take, and back;
// base64; and a download of bytes as a file.
'use strict';

(function () {
  function bytesToString(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 8192) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
    return text;
  }
  function stringToBytes(text) {
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i) & 0xff;
    return bytes;
  }
  function toBase64(bytes) { return btoa(bytesToString(bytes)); }
  // Blanks and line ends in the text are passed over.
  function fromBase64(text) { return stringToBytes(atob(text.replace(/\s+/g, ''))); }

  // The bytes offered to the user as a file of that name.
  function download(bytes, name, type) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([bytes], { type }));
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }

  window.kvertiBytes = { bytesToString, stringToBytes, toBase64, fromBase64, download };
})();
