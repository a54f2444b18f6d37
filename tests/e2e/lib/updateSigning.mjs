// Update signing for the tests, in the signing tool's format: a key pair of our own, public-key
// files, and signatures of files (Ed25519 over the BLAKE2b-512 hash of the file, "ED", or over
// the file itself, "Ed") with their trusted comment and its global signature. A release's
// trusted comment names what was signed, "tavelin <version> <file name>", as the README's
// signing command writes it; the program installs a file only as the version its comment names.
import { createHash, generateKeyPairSync, randomBytes, sign } from 'node:crypto';

// keyId: 8 bytes (random when not given).
export function generateUpdateKey(keyId = randomBytes(8)) {
  const { publicKey, privateKey } = generateKeyPairSync('ed25519');
  const raw = Buffer.from(publicKey.export({ format: 'jwk' }).x, 'base64url');
  const idHex = Buffer.from(keyId).reverse().toString('hex').toUpperCase();
  const keyLine = Buffer.concat([Buffer.from('Ed'), keyId, raw]).toString('base64');
  const file = `untrusted comment: minisign public key ${idHex}\n${keyLine}\n`;
  return {
    keyId: Buffer.from(keyId),
    privateKey,
    publicKeyFile: file,
    // The form the program's configuration (and TAVELIN_UPDATER_PUBKEY) takes.
    publicKeyConfig: Buffer.from(file).toString('base64'),
  };
}

export const releaseComment = (version, fileName) => `tavelin ${version} ${fileName}`;

// The signature file's text for `data` (a Buffer) signed as release `version` (its file name
// `fileName`), and its base64 (the manifest's form). `trustedComment` replaces the release's
// comment outright.
export function signUpdate(key, data, { version, fileName = `tavelin-${version}`, trustedComment, prehashed = true, keyId = key.keyId } = {}) {
  if (trustedComment === undefined) {
    if (!version) throw new Error('signUpdate: say which version the file is signed as');
    trustedComment = releaseComment(version, fileName);
  }
  const message = prehashed ? createHash('blake2b512').update(data).digest() : data;
  const signature = sign(null, message, key.privateKey);
  const global = sign(null, Buffer.concat([signature, Buffer.from(trustedComment)]), key.privateKey);
  const line = Buffer.concat([Buffer.from(prehashed ? 'ED' : 'Ed'), keyId, signature]).toString('base64');
  const file = `untrusted comment: signature from tavelin test key\n${line}\n` + `trusted comment: ${trustedComment}\n${global.toString('base64')}\n`;
  return { file, base64: Buffer.from(file).toString('base64') };
}
