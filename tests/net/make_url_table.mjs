// Writes fixtures/url_cases.json: each input with the href Node's own URL class gives it (null
// when it does not parse). The table is committed; run this again after changing the inputs:
//   node tests/net/make_url_table.mjs
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const INPUTS = [
  // Scheme and host case, default ports, a bare host gains "/"
  'http://example.com', 'HTTP://EXAMPLE.COM/Path', 'https://Example.com:443/', 'http://example.com:80/a',
  'http://example.com:8080/a', 'https://example.com:0443/', 'http://example.com:/x', 'ws://h:80/', 'wss://h:443/',
  'ftp://h:21/f', 'http://example.com:65535/', 'http://example.com:65536/', 'http://example.com:8o/',
  'HtTpS://a.B.c/', 'http://h/?', 'http://h/#', 'http://h?q', 'http://h#f',
  // Leading and trailing blanks and controls, tabs and newlines inside
  '  http://h/a  ', '\thttp://h/\na\rb', '\u0000http://h/\u001f', 'ht\ntp://h/',
  // Userinfo
  'http://user:pass@h/', 'http://user@h/', 'http://:pass@h/', 'http://u:@h/', 'http://a@b@c/', 'http://u r:p@h/',
  'http://@h/', 'http://u:p:q@h/', 'https://us%40er:p%3Aass@h/',
  // Paths: dot segments, backslashes, percent-encoding
  'http://h/a/./b/../c', 'http://h/a/%2e/b/%2E%2e/c', 'http://h/..', 'http://h/a/..', 'http://h/a/.', 'http://h/a/b/..',
  'http://h\\a\\b', 'http://h/a b', 'http://h/a"b<c>d`e{f}g', 'http://h/a^b', 'http://h/a|b', 'http://h/\u00e9',
  'http://h/%zz', 'http://h/%41', 'http://h/a?b c', "http://h/?a'b", "foo://h/?a'b", 'http://h/#a b"<>`',
  'http://h/\u{1F600}', 'http:h/x', 'http:/h/x', 'http:///h/x', 'http:\\\\h\\x',
  // Queries and fragments
  'http://h/p?q=1&r=two words#frag ment', 'http://h/?%', 'http://h/?\u00fc', 'http://h/#\u00fc',
  // Hosts: IPv4 forms
  'http://127.0.0.1/', 'http://0x7f.1/', 'http://0177.0.0.1/', 'http://2130706433/', 'http://127.1/',
  'http://1.2.3.4.5/', 'http://256.0.0.1/', 'http://1.2.3.256/', 'http://0x100000000/', 'http://1.2.3.4./',
  'http://09.1/', 'http://1.2.3.08/', 'http://foo.09/', 'http://a.1/', 'http://1.a/',
  // IPv6
  'http://[::1]/', 'http://[0:0:0:0:0:0:0:1]:8080/', 'http://[2001:DB8::1]/', 'http://[1:0:0:2:0:0:0:3]/',
  'http://[1:0:0:0:2:0:0:3]/', 'http://[::ffff:192.168.0.1]/', 'http://[::]/', 'http://[1::]/', 'http://[::1', 'http://[:1]/',
  'http://[1:2:3:4:5:6:7:8:9]/', 'http://[1:2:3:4:5:6:7::]/', 'http://[::1.2.3]/', 'http://[g::]/',
  // Forbidden and percent-encoded host characters
  'http://a b/', 'http://a<b/', 'http://a%20b/', 'http://a%41b/', 'http://ex%2Eample.com/', 'http://a^b/', 'http://a|b/',
  'http://h%00/', 'http:///', 'http://', 'https:', 'http://:80/', 'http://a:b:c/', 'http://h:80:80/',
  'http://a..b/', 'http://.a/', 'http://a_b.c/', 'http://a*b/', 'http://a%/',
  // IDNA
  'http://b\u00fccher.de/', 'http://B\u00dcCHER.DE/', 'http://fa\u00df.de/', 'http://\u0440\u0444.ru/',
  'http://\u4f8b\u3002\u4e2d\u56fd/', 'https://xn--bcher-kva.de/', 'http://M\u00fcnchen.example/stra\u00dfe',
  'http://\u00e9xample.com:8080/?q=\u00e9', 'http://\u2603.net/', 'http://xn--n3h.net/', 'http://xn--zz/',
  'http://-a.b/', 'http://a-.b/', 'http://ab--c.d/', 'http://\u65e5\u672c\u8a9e.jp/', 'http://www.\uff25\uff58\uff41\uff4d\uff50\uff4c\uff45.com/',
  'http://ex%C3%A4mple.com/', 'http://ex%FFmple.com/', 'http://a\u3002b/', 'http://\u0661.1/',
  // Non-special schemes: opaque paths and hosts
  'mailto:Someone@Example.com', 'data:text/plain,Hello World', 'javascript:alert(1)', 'urn:isbn:0451450523',
  'foo://Host/Path', 'foo://h:80/', 'foo://a b/', 'foo://h/a/../b', 'foo:/a/../b', 'foo:/.//a', 'foo://h/a b',
  'foo:a\u0001b', 'sc://\u00e9/', 'foo://[::1]/', 'git+ssh://git@github.com/x/y.git',
  // file URLs
  'file:///etc/passwd', 'file://localhost/etc/hosts', 'file://LOCALHOST/x', 'file://host/share/f',
  'file:c:/x', 'file:///C|/x', 'file:///c:/a/../..', 'file:/a', 'file:a/b', 'file://h:1/', 'FILE:///X',
  'file:///a/%2e%2E/b',
  // Not absolute
  '', 'example.com/x', '//h/x', '/api/activity', 'http', '1http://h/', ':foo', 'h ttp://x/',
];

const table = INPUTS.map((input) => {
  let href;
  try {
    href = new URL(input).href;
  } catch {
    href = null;
  }
  return { input, href };
});
const out = path.join(path.dirname(fileURLToPath(import.meta.url)), 'fixtures', 'url_cases.json');
writeFileSync(out, `${JSON.stringify({ node: process.version, cases: table }, null, 1)}\n`);
console.log(`${table.length} cases written to ${out} (Node ${process.version})`);
