// The ban list page's style sheet and script, inline in the page so that it
// needs nothing from elsewhere; a strict Content-Security-Policy names their hashes.
#include <string>

#include "registry/suche.h"
#include "report/listenseite.h"

// Narrow screens show each ban as a block of labelled lines and the sort
// buttons as a row above them. Where the script may run (the head script has
// marked the document), rows past the first page are not laid out while the
// page loads: the script shows its pages. The chart of the lifted bans too
// shows while the table shows them: without the script, or once the script
// has marked the chart's section.
const std::string_view listenseite_stil = R"css(
:root{color-scheme:light dark}
body{margin:0 auto;max-width:75em;padding:0 1em 2em;font:16px/1.4 system-ui,sans-serif}
h1{font-size:1.6em;margin:.6em 0 .1em}
h2{font-size:1.1em;margin:1em 0 .3em}
.stand{margin:0;opacity:.75}
.zahlen{display:flex;flex-wrap:wrap;gap:.4em 2em;list-style:none;margin:1em 0;padding:0}
.zahlen b{display:block;font-size:1.4em}
.diagramm svg{display:block;max-width:100%;height:auto}
svg text{font-size:11px;fill:currentColor}
svg rect{fill:#3873b8}
svg .a{stroke:currentColor}
svg .g{stroke:currentColor;stroke-opacity:.2}
form{display:flex;flex-wrap:wrap;gap:.3em 1em;align-items:center;margin:1.2em 0 .6em}
form label{font-weight:bold}
input,select,button{font:inherit}
#q{flex:1 1 14em;min-width:0;padding:.3em}
#treffer{flex-basis:100%;margin:.2em 0}
table{width:100%;border-collapse:collapse;table-layout:fixed}
.c1,.c6{width:10.5em}.c3{width:13em}.c4{width:11em}.c5{width:7.5em}
th,td{padding:.3em .4em;text-align:left;vertical-align:top;overflow-wrap:anywhere}
td{border-top:1px solid rgba(128,128,128,.35)}
td:nth-child(5),th:nth-child(5){text-align:right}
td:nth-child(1),td:nth-child(6){white-space:nowrap}
th button{background:none;border:0;color:inherit;font-weight:bold;padding:.2em 0;cursor:pointer;text-align:inherit}
th button:focus-visible,nav button:focus-visible{outline:2px solid #3873b8}
th[aria-sort=ascending] button::after{content:" \25B2"}
th[aria-sort=descending] button::after{content:" \25BC"}
.js .alle tr:nth-child(n+101),.js .alle tr.x{display:none}
.diagramm .d0,.js .diagramm .d1,.js .diagramm.auf .d0{display:none}
.js .diagramm .d0,.js .diagramm.auf .d1{display:block}
tr.x td{opacity:.6}
tr.x td:nth-child(2)::after{content:" (aufgehoben)"}
nav{display:flex;flex-wrap:wrap;gap:.3em;margin:1em 0}
nav button{min-width:2.4em;padding:.3em .5em}
nav button[aria-current]{font-weight:bold}
footer{margin-top:2em;font-size:.85em;opacity:.75}
@media (max-width:40em){
body{padding:0 .6em 1em}
#q{flex-basis:100%}
table,tbody,tr,td,colgroup{display:block}
thead tr{display:flex;flex-wrap:wrap;gap:0 1em}
th{padding:.2em 0}
tbody tr{padding:.4em 0;border-top:1px solid rgba(128,128,128,.35)}
td{border:0;padding:0}
td:nth-child(5){text-align:left}
td:nth-child(1)::before{content:"Erstmals: "}
td:nth-child(3)::before{content:"ID: "}
td:nth-child(4)::before{content:"Server: "}
td:nth-child(5)::before{content:"Verstoesse: "}
td:nth-child(6)::before{content:"Zuletzt: "}
td:nth-child(2){font-weight:bold}
}
)css";

// Marks the document before its body is parsed, for the style sheet: where a
// policy blocks the scripts, this one stays off too and the whole table shows.
const std::string_view listenseite_kopfskript = "document.documentElement.className='js'";

// Reads the rows once, then shows the matches of the search box, the server
// filter and the toggle of lifted bans, in the chosen order, a hundred to a
// page; the search lives in the address (#q=...) so that a link can share it.
// Without the script the whole table stands as written, newest first. The
// search is -suche's (registry/suche.h): its folding table is written into the
// script between the two parts.
namespace {

// The function opens here and breaks off after "var F = ", so the text put behind it must be one
// complete JavaScript expression. The next part reads it as an array of ranges: first code, last
// code, distance to the folded code, and step. A range [65, 90, 32, 1] would set FT[65] to 97, so
// that "A" is searched as "a"; with step 2 only every other code is folded. A step of 0 would
// never leave the loop. The text stays ASCII, because HTML does not resolve character references
// inside a script element, and must not contain a closing script tag.
constexpr std::string_view skript_anfang = R"js(
(function () {
'use strict';
var F = )js";

// The leading comma continues the "var F" statement. lesen_zeilen() must run before the first
// table body is replaced, since from then on only recs holds the rows that are off the page.
// sortieren() sets order, zeigen() filters it into view and clamps page: with 250 matches there
// are 3 pages, and a page index of 7 becomes 2, which shows rows 200 to 249. Equal keys fall back
// to the written position. konto() turns steam_0:1:5 into 2 * 5 + 1 = 11 and then compares
// accounts instead of text; the 17-digit form needs BigInt, as it exceeds the integers a Number
// holds exactly.
constexpr std::string_view skript_rest = R"js(, FT = [];
F.forEach(function (f) { for (var c = f[0]; c <= f[1]; c += f[3]) FT[c] = c + f[2]; });
// Letters folded to lower case by the table -suche folds with.
function falten(s) {
  var o = '';
  for (var i = 0; i < s.length; i++) {
    var c = s.charCodeAt(i);
    o += FT[c] ? String.fromCharCode(FT[c]) : s.charAt(i);
  }
  return o;
}
var d = document, tab = d.getElementById('liste');
var form = d.getElementById('suche'), q = d.getElementById('q'), srv = d.getElementById('srv');
var auf = d.getElementById('auf'), info = d.getElementById('treffer'), nav = d.getElementById('seiten');
var ths = tab.tHead.rows[0].cells, N = 100, B = 76561197960265728n, IDS = 2;
var dia = d.querySelector('.diagramm'), coll = new Intl.Collator('de');
var recs = null, order, view = [], sortk = 0, sortd = -1, page = 0, arten = [];
function dkey(s) {
  var m = /^(\d\d)\.(\d\d)\.(\d{4}) (\d\d):(\d\d)$/.exec(s.trim());
  return m ? +(m[3] + m[2] + m[1] + m[4] + m[5]) : -1;
}
// The rows as records with their sort keys and search text, read once.
function lesen_zeilen() {
  if (recs) return;
  recs = [];
  Array.prototype.forEach.call(tab.tBodies[0].rows, function (tr, i) {
    var c = tr.cells, nick = c[1].textContent, id = c[2].textContent, a = c[2].firstElementChild;
    var server = c[3].textContent, acc = 0, forms = '', m = a && /^\[U:1:(\d+)\]$/.exec(a.title);
    if (m) {
      acc = +m[1];
      var y = acc % 2, z = (acc - y) / 2;
      forms = '[u:1:' + acc + ']\nsteam_0:' + y + ':' + z + '\nsteam_1:' + y + ':' + z + '\n' + (B + BigInt(acc));
    }
    recs.push({tr: tr, i: i, acc: acc, srv: server, x: tr.className === 'x', k: [],
      h: falten(nick + '\n' + id + '\n' + forms + '\n' + server)});
  });
  order = recs;
}
// A column's kind, from its cells: 'd' when each one that is not empty is a
// date, 'n' when each is a whole number, else 't' (text in German order);
// the IDs by their account, a WON ID by its number; the ends of bans ('e',
// the column "bis") as dates, where a ban without an end lasts longest. Its
// sort keys are read once, when it is first sorted by.
function art(t) {
  if (arten[t]) return arten[t];
  var a = t === IDS ? 'i' : ths[t].textContent.trim() === 'bis' ? 'e' : '';
  var ds = true, ns = true, j, s;
  for (j = 0; j < recs.length && !a && (ds || ns); j++) {
    s = recs[j].tr.cells[t].textContent;
    if (s && dkey(s) < 0) ds = false;
    if (s && !/^-?\d+$/.test(s)) ns = false;
  }
  a = a || (ds ? 'd' : ns ? 'n' : 't');
  for (j = 0; j < recs.length; j++) {
    var r = recs[j];
    s = r.tr.cells[t].textContent;
    r.k[t] = a === 'i' ? r.acc || +s || 0 : a === 'e' ? (s.trim() ? dkey(s) : Infinity) :
      a === 'd' ? dkey(s) : a === 'n' ? (s ? +s : -Infinity) : s.trim();
  }
  return (arten[t] = a);
}
function sortieren() {
  if (sortk === 0 && sortd < 0) { order = recs; return; }
  var text = art(sortk) === 't';
  order = recs.slice().sort(function (a, b) {
    var x = a.k[sortk], y = b.k[sortk];
    var v = text ? coll.compare(x, y) : x < y ? -1 : x > y ? 1 : 0;
    return v ? v * sortd : a.i - b.i;
  });
}
// A whole Steam ID in any of its spellings names one account.
function konto(s) {
  var m = /^steam_[0-5]:([01]):(\d+)$/.exec(s), a = 0n;
  if (m) a = 2n * BigInt(m[2]) + BigInt(m[1]);
  else if ((m = /^\[u:1:(\d+)\]$|^u:1:(\d+)$/.exec(s))) a = BigInt(m[1] || m[2]);
  else if (/^\d{17}$/.test(s)) a = BigInt(s) - B;
  return a > 0n && a < 4294967296n ? Number(a) : 0;
}
function knopf(text, p, label) {
  var b = d.createElement('button');
  b.type = 'button';
  b.textContent = text;
  b.dataset.p = p;
  if (label) b.setAttribute('aria-label', label);
  if (p === page) b.setAttribute('aria-current', 'page');
  nav.appendChild(b);
}
function seiten(n) {
  var fokus = d.activeElement && d.activeElement.parentNode === nav;
  nav.textContent = '';
  nav.hidden = n < 2;
  if (n < 2) return;
  if (page > 0) knopf('<', page - 1, 'vorige Seite');
  var last = -1;
  for (var p = 0; p < n; p++) {
    if (p === 0 || p === n - 1 || Math.abs(p - page) <= 2) {
      if (p - last > 1) { var s = d.createElement('span'); s.textContent = '...'; nav.appendChild(s); }
      knopf(String(p + 1), p, 'Seite ' + (p + 1));
      last = p;
    }
  }
  if (page < n - 1) knopf('>', page + 1, 'naechste Seite');
  if (fokus) { var c = nav.querySelector('[aria-current]'); if (c) c.focus({preventScroll: true}); }
}
function zeigen() {
  lesen_zeilen();
  var s = falten(q.value.trim()), sv = srv.value, ax = auf && auf.checked, acc = konto(s);
  view = [];
  for (var j = 0; j < order.length; j++) {
    var r = order[j];
    if (r.x && !ax || sv && r.srv !== sv) continue;
    if (acc ? r.acc !== acc : s && r.h.indexOf(s) < 0) continue;
    view.push(r);
  }
  // The chart counts the lifted bans while the table shows them.
  if (dia) dia.classList.toggle('auf', !!ax);
  var n = Math.max(1, Math.ceil(view.length / N));
  if (page >= n) page = n - 1;
  var tb = d.createElement('tbody');
  for (var k = page * N; k < view.length && k < page * N + N; k++) tb.appendChild(view[k].tr);
  tab.replaceChild(tb, tab.tBodies[0]);
  melden(view.length);
}
// The count of matches, the sorted column and the page links.
function melden(treffer) {
  var n = Math.max(1, Math.ceil(treffer / N));
  info.textContent = treffer === 0 ? 'Keine Treffer' : treffer === 1 ? '1 Treffer' :
    treffer.toLocaleString('de-DE') + ' Treffer' + (n > 1 ? ', Seite ' + (page + 1) + ' von ' + n : '');
  for (var t = 0; t < ths.length; t++) {
    if (t === sortk) ths[t].setAttribute('aria-sort', sortd > 0 ? 'ascending' : 'descending');
    else ths[t].removeAttribute('aria-sort');
  }
  seiten(n);
}
function schreiben() {
  var p = [];
  if (q.value) p.push('q=' + encodeURIComponent(q.value));
  if (srv.value) p.push('s=' + encodeURIComponent(srv.value));
  if (sortk !== 0 || sortd > 0) p.push('o=' + sortk + (sortd > 0 ? 'a' : 'd'));
  if (page > 0) p.push('p=' + (page + 1));
  // Absolute: the page's base element points at the profiles.
  try { history.replaceState(null, '', location.href.split('#')[0] + (p.length ? '#' + p.join('&') : '')); }
  catch (e) { /* an address that cannot change keeps the view */ }
}
function lesen() {
  var p = new URLSearchParams(location.hash.slice(1)), o = p.get('o') || '';
  q.value = p.get('q') || '';
  srv.value = p.get('s') || '';
  if (srv.selectedIndex < 0) srv.value = '';
  var m = /^(\d\d?)([ad])$/.exec(o);
  if (m && +m[1] >= ths.length) m = null;
  sortk = m ? +m[1] : 0;
  sortd = m && m[2] === 'a' ? 1 : -1;
  page = Math.max(0, (parseInt(p.get('p'), 10) || 1) - 1);
  lesen_zeilen();
  sortieren();
  zeigen();
}
q.addEventListener('input', function () { page = 0; zeigen(); schreiben(); });
srv.addEventListener('change', function () { page = 0; zeigen(); schreiben(); });
if (auf) auf.addEventListener('change', function () { page = 0; zeigen(); schreiben(); });
form.addEventListener('submit', function (e) { e.preventDefault(); });
Array.prototype.forEach.call(ths, function (th, t) {
  th.firstElementChild.addEventListener('click', function () {
    if (sortk === t) sortd = -sortd;
    else {
      // Dates and counts highest first, texts and IDs from the lowest.
      lesen_zeilen();
      var k = art(t);
      sortk = t;
      sortd = k === 'd' || k === 'n' ? -1 : 1;
    }
    page = 0;
    lesen_zeilen();
    sortieren();
    zeigen();
    schreiben();
  });
});
nav.addEventListener('click', function (e) {
  var b = e.target.closest('button');
  if (!b) return;
  page = +b.dataset.p;
  zeigen();
  schreiben();
  // A new page starts at the table's top.
  if (tab.getBoundingClientRect().top < 0) tab.scrollIntoView();
});
window.addEventListener('hashchange', lesen);
form.hidden = false;
if (location.hash.length > 1) {
  lesen();
} else {
  // The style sheet already shows the first page as written: the rows are
  // read once the page stands, and the first search need not wait for them.
  var tb = tab.tBodies[0];
  melden(tb.rows.length - tb.getElementsByClassName('x').length);
  (window.requestIdleCallback || setTimeout)(function () {
    if (!recs) zeigen();
  });
}
})();
)js";

// Joined once while the program's static objects are initialised, because the folding table comes
// from a function call. The order of the three parts matters: the first ends where an expression
// is expected and the last begins with the comma after it. Since this runs before main,
// faltbereiche_js() must not rely on objects of another source file that are themselves
// initialised at run time, whose order against this one is not fixed. The object is const and
// lives until the program ends, so its buffer stays put for the view below.
const std::string skript =
    std::string(skript_anfang) + faltbereiche_js() + std::string(skript_rest);

}  // namespace

// Only a view, so it must be defined after the string it refers to: within one source file, such
// objects are initialised in the order of their definitions, and the other way round it would read
// a string not yet built. The initialiser of a static object in another file may still find it
// empty, so read it from main onwards. The extern declaration in the header gives this const
// external linkage. A policy's hash covers these exact bytes, with the line breaks at the start
// and the end, so a change to either script part or to the folding table changes the hash too.
const std::string_view listenseite_skript = skript;
