(() => {
  if (globalThis.__vx) return;
  const notify = globalThis.__vxNotify;
  if (typeof notify !== 'function') return;
  const KNOWN = new Set(['text', 'password', 'checkbox', 'radio', 'submit', 'reset', 'button',
                         'hidden', 'image', 'file']);
  const bytes = new Uint32Array(4);
  crypto.getRandomValues(bytes);
  const vx = {
    tok: Array.from(bytes, b => b.toString(36)).join('-'),
    writing: 0,
    cancelClick: false,
    cancelDblClick: true,
    hover: null,
    // Elements handed out by id. Held weakly: an element the page has dropped is not kept
    // alive by the program having read it once.
    els: new Map(),
    ids: new WeakMap(),
    nextId: 0,
    // Whether records tell which fields a person can see; tests turn it off (every field but a
    // hidden input counts as seen) to show what the rule catches and what it costs.
    seeRule: true,
  };
  const dropped = new FinalizationRegistry(id => vx.els.delete(id));
  Object.defineProperty(globalThis, '__vx', {value: vx});
  // A kind of message is named KIND.<name>: the build writes the name in from the program's table
  // of kinds, and fails for a name that is none of them.
  const send = (k, extra) => {
    try { notify(JSON.stringify(Object.assign({k: k, tok: vx.tok}, extra || {}))); } catch (e) {}
  };

  vx.id = (el) => {
    let i = vx.ids.get(el);
    if (i === undefined) {
      i = vx.nextId++;
      vx.els.set(i, new WeakRef(el));
      vx.ids.set(el, i);
      dropped.register(el, i);
    }
    return i;
  };
  const formIndex = (el) => el.form ? Array.prototype.indexOf.call(document.forms, el.form) : -1;
  const auto = (el) => el.getAttribute('autocomplete') || '';
  const options = (el) => el.options.length > 100 ? null : Array.from(el.options, o => o.value);
  // The text a person reads in a label: its text nodes, leaving out fields inside it (a select's
  // options, a text area's text) and scripts.
  const SKIP = new Set(['SELECT', 'TEXTAREA', 'OPTION', 'SCRIPT', 'STYLE', 'TEMPLATE']);
  const textOf = (node) => {
    let t = '';
    for (const c of node.childNodes) {
      if (c.nodeType === Node.TEXT_NODE) t += c.data;
      else if (c.nodeType === Node.ELEMENT_NODE && !SKIP.has(c.tagName)) t += ' ' + textOf(c) + ' ';
    }
    return t;
  };
  const clean = (t) => t.replace(/\s+/g, ' ').trim().slice(0, 200);
  // The label texts of the fields of one read, found by walking the labels once (a field's own
  // list of labels walks them all each time); a field's labels in document order, as its own
  // list has them.
  const labelMap = (roots) => {
    const texts = new Map();
    for (const root of roots)
      for (const l of root.querySelectorAll('label')) {
        const c = l.control;
        if (!c) continue;
        const t = texts.get(c);
        if (t) t.push(textOf(l)); else texts.set(c, [textOf(l)]);
      }
    const map = new Map();
    for (const [c, t] of texts) map.set(c, clean(t.join(' ')));
    map.standIns = new Map();
    return map;
  };
  // The open shadow roots of the document, nested ones too, in document order.
  const shadowRoots = () => {
    const roots = [];
    const find = (root) => {
      for (const e of root.querySelectorAll('*'))
        if (e.shadowRoot) { roots.push(e.shadowRoot); find(e.shadowRoot); }
    };
    find(document);
    return roots;
  };
  // The elements of a tag in the document and in its open shadow roots, in document order: a
  // shadow root's elements come right after its host.
  const deepTags = (tag, roots) => {
    if (!roots.length) return Array.from(document.getElementsByTagName(tag));
    const upper = tag.toUpperCase(), out = [];
    const walk = (root) => {
      const w = document.createTreeWalker(root, NodeFilter.SHOW_ELEMENT);
      for (let n = w.nextNode(); n; n = w.nextNode()) {
        if (n.tagName.toUpperCase() === upper) out.push(n);
        if (n.shadowRoot) walk(n.shadowRoot);
      }
    };
    walk(document);
    return out;
  };
  // The focused element, inside open shadow roots too.
  const deepActive = () => {
    let a = document.activeElement;
    while (a && a.shadowRoot && a.shadowRoot.activeElement) a = a.shadowRoot.activeElement;
    return a;
  };
  // An event's own target, inside an open shadow root too (the window sees its host).
  const targetOf = (e) => { const p = e.composedPath(); return p.length ? p[0] : e.target; };
  const labelOf = (el, map) => {
    let t = map ? (map.get(el) || '') : clean(Array.from(el.labels || [], textOf).join(' '));
    if (!t) t = clean(el.getAttribute('aria-label') || '');
    const by = !t && el.getAttribute('aria-labelledby');
    if (by) {
      const root = el.getRootNode();
      t = clean(by.split(/\s+/).map(i => {
        const r = root.getElementById ? root.getElementById(i) : document.getElementById(i);
        return r ? textOf(r) : '';
      }).join(' '));
    }
    return t;
  };
  // Whether a person can see the field: rendered, at least 4 by 4 pixels, not hidden, not
  // transparent (opacity above 0.1 along its ancestors), not clipped away (clip-path, clip, an
  // ancestor's overflow), inside the document's scrollable area, not in a closed details, and
  // its frame seen by the same rules, up to the top. A frame whose parent is of another site
  // cannot be looked at from inside: its fields are seen as far as this side of it goes
  // ('frame'), and the program asks the parent about the frame's element.
  const MIN = 4;
  const parentOf = (e) => e.parentElement || (e.parentNode instanceof ShadowRoot ? e.parentNode.host : null);
  const overlap = (a, b) => Math.min(a.right, b.right) - Math.max(a.left, b.left) >= MIN &&
                            Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) >= MIN;
  const clipsAway = (cs) => {
    const c = cs.clipPath;
    if (c && c !== 'none') {
      const inset = /^inset\(([^)]*)\)$/.exec(c);
      // A small inset (rounded corners) leaves the field to be seen; any other shape does not.
      if (!inset) return true;
      const parts = inset[1].split(' round ')[0].trim().split(/\s+/);
      if (parts.some(v => v.endsWith('%') ? parseFloat(v) >= 50 : parseFloat(v) > 0)) return true;
    }
    // (clip applies to positioned boxes only: the cheaper look first)
    const clip = cs.position === 'absolute' || cs.position === 'fixed' ? /^rect\(([^)]*)\)$/.exec(cs.clip || '') : null;
    if (clip) {
      const [t, r, b, l] = clip[1].split(/[\s,]+/).map(parseFloat);
      if (!(r - l >= MIN && b - t >= MIN)) return true;
    }
    return false;
  };
  // What one read learns of the ancestors and windows of the fields it looks at, which stay as
  // they are while it runs: each ancestor's computed style and box is taken once, not once for
  // each field inside it. `above`: for an element, what it and those above it in its document
  // do to what is inside them (opacity multiplied, a clip that takes it away, the boxes of the
  // ones that clip their overflow, a fixed position); `areas`: a window's scrollable area, for
  // fields fixed and not; `frames`: whether a window's frame is seen, up to the top.
  const newLook = () => ({above: new Map(), areas: new Map(), frames: new Map()});
  const NOTHING_ABOVE = {opacity: 1, clipped: false, boxes: [], fixed: false};
  const aboveOf = (a, w, look) => {
    const chain = [];
    let info = NOTHING_ABOVE;
    for (let e = a; e; e = parentOf(e)) {
      const known = look.above.get(e);
      if (known) { info = known; break; }
      chain.push(e);
    }
    for (let i = chain.length - 1; i >= 0; --i) {
      const e = chain[i], s = w.getComputedStyle(e);
      const overflows = s.overflowX !== 'visible' || s.overflowY !== 'visible';
      info = {opacity: info.opacity * parseFloat(s.opacity), clipped: info.clipped || clipsAway(s),
              boxes: overflows ? [e.getBoundingClientRect(), ...info.boxes] : info.boxes,
              fixed: info.fixed || s.position === 'fixed'};
      look.above.set(e, info);
    }
    return info;
  };
  const areaOf = (w, fixed, look) => {
    let a = look.areas.get(w);
    if (!a) {
      const doc = w.document.documentElement;
      a = {fixed: {left: 0, top: 0, right: w.innerWidth, bottom: w.innerHeight},
           scrolled: {left: -w.scrollX, top: -w.scrollY, right: Math.max(doc.scrollWidth, w.innerWidth) - w.scrollX,
                      bottom: Math.max(doc.scrollHeight, w.innerHeight) - w.scrollY}};
      look.areas.set(w, a);
    }
    return fixed ? a.fixed : a.scrolled;
  };
  // The part of a colour that shows: its alpha (1 for a colour written in a form not read here).
  const alphaOf = (c) => {
    if (!c || c === 'transparent') return 0;
    const m = /^rgba?\(([^)]*)\)$/.exec(c);
    if (!m) return 1;
    const p = m[1].split(/[\s,/]+/).filter(Boolean);
    return p.length > 3 ? parseFloat(p[3]) / (p[3].endsWith('%') ? 100 : 1) : 1;
  };
  const rgbOf = (c) => { const m = /^rgba?\(([^)]*)\)$/.exec(c || ''); return m ? m[1].split(/[\s,/]+/).slice(0, 3).join() : c; };
  // Whether the value the field shows cannot be seen: its text is transparent (or of the colour of
  // the field's own opaque background), or, for a box drawn by the page's styles, its border and
  // background are. `opacity`: the field's own multiplied by its ancestors'.
  const SEEN_ALPHA = 0.1;
  const transparent = (el, cs, opacity) => {
    if (el instanceof HTMLInputElement && (el.type === 'checkbox' || el.type === 'radio')) {
      if (cs.appearance !== 'none') return false;  // drawn by the browser
      const edges = ['Top', 'Right', 'Bottom', 'Left'].some(side =>
        parseFloat(cs['border' + side + 'Width']) > 0 && cs['border' + side + 'Style'] !== 'none' &&
        cs['border' + side + 'Style'] !== 'hidden' && alphaOf(cs['border' + side + 'Color']) * opacity > SEEN_ALPHA);
      return !edges && alphaOf(cs.backgroundColor) * opacity <= SEEN_ALPHA && cs.backgroundImage === 'none';
    }
    const text = cs.webkitTextFillColor || cs.color;
    if (alphaOf(text) * opacity <= SEEN_ALPHA) return true;
    return alphaOf(cs.backgroundColor) >= 0.9 && alphaOf(text) >= 0.9 && rgbOf(text) === rgbOf(cs.backgroundColor);
  };
  // The element a person's pointer would reach at (x, y) of the window, inside open shadow roots too.
  const hitAt = (doc, x, y) => {
    let e = doc.elementFromPoint(x, y);
    while (e && e.shadowRoot) {
      const inner = e.shadowRoot.elementFromPoint(x, y);
      if (!inner || inner === e) break;
      e = inner;
    }
    return e;
  };
  // Whether nothing covers the element where it is in the window's view: at its centre and near
  // its corners (inside rounded ones) the element itself is reached, or near a corner one of its
  // own labels. LATER when its centre is outside the view: that is judged once it comes in.
  const LATER = 'later';
  const uncovered = (el, rect, w, cs) => {
    // (The visual viewport leaves the scroll bars out, in a document without a doctype too.)
    const vw = w.visualViewport ? w.visualViewport.width : w.innerWidth;
    const vh = w.visualViewport ? w.visualViewport.height : w.innerHeight;
    const inView = (x, y) => x >= 0 && y >= 0 && x < vw && y < vh;
    const cx = (rect.left + rect.right) / 2, cy = (rect.top + rect.bottom) / 2;
    if (!inView(cx, cy)) return LATER;
    const radius = Math.max(...['TopLeft', 'TopRight', 'BottomLeft', 'BottomRight'].map(c => parseFloat(cs['border' + c + 'Radius']) || 0));
    const ix = Math.min(rect.width / 4, 2 + 0.3 * radius), iy = Math.min(rect.height / 4, 2 + 0.3 * radius);
    const points = [[cx, cy], [rect.left + ix, rect.top + iy], [rect.right - ix, rect.top + iy],
                    [rect.left + ix, rect.bottom - iy], [rect.right - ix, rect.bottom - iy]];
    let labels = null;
    for (let i = 0; i < points.length; ++i) {
      const [x, y] = points[i];
      if (!inView(x, y)) continue;
      const hit = hitAt(w.document, x, y);
      if (hit && (hit === el || el.contains(hit))) continue;
      if (i > 0 && hit && (labels || (labels = Array.from(el.labels || []))).some(l => l.contains(hit))) continue;
      return false;
    }
    return true;
  };
  // `frame`: the element is a frame's, which must be at least FRAME_MIN pixels each way; its
  // fields' colours are their own.
  const FRAME_MIN = 20;
  const seenIn = (el, w, look, frame) => {
    // An element that is not rendered has no boxes: its rectangle is empty.
    const rect = el.getBoundingClientRect();
    const min = frame ? FRAME_MIN : MIN;
    if (rect.width < min || rect.height < min) return false;
    const cs = w.getComputedStyle(el);
    if (cs.visibility !== 'visible') return false;
    const d = el.closest('details:not([open])');
    if (d && !(d.querySelector(':scope > summary') || {contains: () => false}).contains(el)) return false;
    const p = parentOf(el);
    const above = p ? aboveOf(p, w, look) : NOTHING_ABOVE;
    const opacity = above.opacity * parseFloat(cs.opacity);
    if (above.clipped || opacity <= SEEN_ALPHA || clipsAway(cs)) return false;
    for (const box of above.boxes)
      if (!overlap(rect, box)) return false;
    if (!overlap(rect, areaOf(w, above.fixed || cs.position === 'fixed', look))) return false;
    if (!frame && transparent(el, cs, opacity)) return false;
    return uncovered(el, rect, w, cs);
  };
  // Whether the window's frame is seen, up to the top (true, false, or 'frame' up to a parent of
  // another site): a frame is at least FRAME_MIN pixels each way, and its element is seen in its
  // parent's view, uncovered.
  const frameSeen = (w, look) => {
    if (w === w.top) return true;
    let known = look.frames.get(w);
    if (known === undefined) {
      let f = null;
      try { f = w.frameElement; } catch (x) {}
      if (w.innerWidth < FRAME_MIN || w.innerHeight < FRAME_MIN) {
        known = false;
      } else if (f) {
        const parent = f.ownerDocument.defaultView;
        known = seenIn(f, parent, look, true) === true && frameSeen(parent, look);
      } else {
        known = 'frame';  // its parent is of another site: the program asks the parent
      }
      look.frames.set(w, known);
    }
    return known;
  };
  // true, false, 'frame' (seen up to a parent of another site), or LATER (seen but for being
  // outside the view).
  const seen = (el, look) => {
    if (el instanceof HTMLInputElement && el.type === 'hidden') return false;
    if (!vx.seeRule) return true;
    const here = seenIn(el, window, look);
    const up = here && frameSeen(window, look);
    return !up ? false : here === LATER ? LATER : up;
  };
  const UNLABELLED = new Map();  // for records compared, not kept: their labels are left out
  // A record leaves out whether the field is seen (null): that takes the page laid out, and the
  // program asks it (__vx.seen) only for fields it would fill from the fallback.
  // A field without a label or placeholder is labelled by its title, else by the text just before
  // it in its container (a table row's cell before it, a "Name:" before it), where that text has
  // letters and is short enough for a label, not prose. The program keeps a field that has no
  // name or id either under that text, so there it counts only where no other such field of its
  // form has the same; for a field with a name or an id (whose key it is not: the secret rules
  // read it) only the text beside it in its own element or table cell counts. `map.standIns`:
  // what one read has found of each form.
  const KEYED_TYPES = new Set(['text', 'radio', 'checkbox']);
  const unnamed = (f) => !f.name && !f.id && !f.getAttribute('placeholder') &&
                         (!(f instanceof HTMLInputElement) || KEYED_TYPES.has(KNOWN.has(f.type) ? f.type : 'text'));
  const standInText = (t) => {
    t = clean(t).replace(/[\s:*]+$/, '');
    return t.length <= 60 && /\p{L}/u.test(t) ? t : '';
  };
  const textBefore = (el, levels) => {
    let node = el;
    for (let depth = 0; depth < levels; ++depth) {
      for (let s = node.previousSibling; s; s = s.previousSibling) {
        let t = '';
        if (s.nodeType === Node.TEXT_NODE) t = s.data;
        else if (s.nodeType === Node.ELEMENT_NODE && !SKIP.has(s.tagName)) {
          if (isField(s) || s.querySelector(FIELDS)) return '';  // another field stands between
          t = textOf(s);
        }
        if ((t = standInText(t))) return t;
      }
      const p = node.parentElement;
      if (!p || p.tagName === 'TR' || p.tagName === 'FORM' || p === document.body) return '';
      if (levels === 1 && (p.tagName === 'TD' || p.tagName === 'TH')) ++levels;  // the cell before
      node = p;
    }
    return '';
  };
  const standInsOf = (el, levels = 4) => [standInText(el.getAttribute('title') || ''), textBefore(el, levels)];
  // For each form (or root, for fields outside forms): how many of its unnamed fields have each text.
  const formTexts = (el, map) => {
    const scope = el.form || el.getRootNode(), standIns = map && map.standIns;
    let counts = standIns && standIns.get(scope);
    if (!counts) {
      counts = new Map();
      const fields = el.form ? Array.from(el.form.elements) : Array.from(scope.querySelectorAll(FIELDS)).filter(f => !f.form);
      for (const f of fields)
        if (isField(f) && unnamed(f) && !labelOf(f, map))
          for (const t of new Set(standInsOf(f))) if (t) counts.set(t, (counts.get(t) || 0) + 1);
      if (standIns) standIns.set(scope, counts);
    }
    return counts;
  };
  const standInOf = (el, map) => {
    if (el.getAttribute('placeholder')) return '';
    if (el.name || el.id) return standInsOf(el, 1).find(t => t) || '';
    if (!unnamed(el)) return '';
    const counts = formTexts(el, map);
    for (const t of standInsOf(el)) if (t && counts.get(t) === 1) return t;
    return '';
  };
  const named = (el, map) => {
    if (map === UNLABELLED) return [el.id, '', el.getAttribute('placeholder') || '', null];
    return [el.id, labelOf(el, map) || standInOf(el, map), el.getAttribute('placeholder') || '', null];
  };
  // `map`: the label texts of the read (UNLABELLED: a record for comparing, without labels).
  vx.rec = (el, map) => {
    if (!el || !(el instanceof Element)) return null;
    const id = vx.id(el), tag = String(el.tagName);
    if (el instanceof HTMLInputElement)
      return [id, tag, 'i', KNOWN.has(el.type) ? el.type : 'text', el.name, el.value, el.checked, -1,
              auto(el), formIndex(el), null, ...named(el, map)];
    if (el instanceof HTMLSelectElement)
      return [id, tag, 's', '', el.name, el.value, false, el.selectedIndex, auto(el), formIndex(el),
              options(el), ...named(el, map)];
    if (el instanceof HTMLTextAreaElement)
      return [id, tag, 't', '', el.name, el.value, false, -1, auto(el), formIndex(el), null, ...named(el, map)];
    return [id, tag, 'o', '', '', '', false, -1, '', -1, null, '', '', '', false];
  };
  // The element handed out as `id`, while the page keeps it (undefined once it has dropped it).
  const held = (id) => { const ref = vx.els.get(id); return ref && ref.deref(); };
  const el = (id) => {
    const e = held(id);
    if (!e) throw new Error('no such element');
    return e;
  };
  // Reads of elements bring the document's own members along, so that one call answers both.
  // A sandboxed document may not read its cookies: null.
  const cookies = () => { try { return document.cookie; } catch (e) { return null; } };
  const docMembers = () => [document.URL, document.title, document.readyState, cookies()];
  const withDoc = (v) => [docMembers(), v];
  // What a notification of a change or a focus move brings along.
  const fresh = (...els) => {
    const act = deepActive();
    const recs = [];
    for (const e of [...els, act])
      if (e instanceof Element && !recs.some(r => r[0] === vx.ids.get(e))) recs.push(vx.rec(e));
    return {doc: docMembers(), recs: recs, act: act instanceof Element ? vx.id(act) : -1};
  };
  // A collection is read in parts: the first part takes the collection as it is then, with its
  // fields' labels, and each part reads on from `from` until about 40 ms of the page's time have
  // gone (at least a few records, at most a few thousand), so that no call holds the page or
  // the program long. Answers [the reading, the collection's length, the records]. A reading is
  // kept until its last part has been read; one left unfinished (its fill failed) is dropped
  // once a few newer ones are under way.
  const readings = new Map();
  let lastReading = 0;
  vx.part = (tag, reading, from) => {
    const t0 = performance.now();
    let r = reading ? readings.get(reading) : null;
    if (reading && !r) throw new Error('the reading has ended');
    if (!r) {
      const roots = shadowRoots();
      const list = deepTags(tag, roots);
      r = {list: list, map: list.length ? labelMap([document, ...roots]) : new Map()};
      reading = ++lastReading;
      readings.set(reading, r);
      for (const old of readings.keys()) if (readings.size > 8) readings.delete(old);
    }
    const recs = [];
    let i = from;
    for (; i < r.list.length && recs.length < 4000 && (recs.length < 20 || performance.now() - t0 < 40); ++i)
      recs.push(vx.rec(r.list[i], r.map));
    if (i >= r.list.length) readings.delete(reading);
    // As JSON text: the browser carries a large value faster so.
    return JSON.stringify(withDoc([reading, r.list.length, recs]));
  };
  vx.info = (id) => withDoc(vx.rec(el(id)));
  // Whether a person can see each of the elements (false for one the page has dropped), in one
  // look at the page.
  vx.seen = (ids) => {
    const look = newLook();
    return ids.map(i => { const e = held(i); return !!e && e.isConnected && seen(e, look); });
  };
  vx.active = () => withDoc(vx.rec(deepActive()));
  vx.doc = () => withDoc(null);
  vx.text = (id) => { const e = el(id); return e instanceof HTMLTextAreaElement ? e.value : e.innerText; };

  // Writes go through the prototype's own setter (framework value trackers on the node are
  // not called), then announce themselves like a user's change. The hook does not report them.
  const protoOf = (e) => e instanceof HTMLSelectElement ? HTMLSelectElement.prototype
                       : e instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype
                       : HTMLInputElement.prototype;
  vx.set = (id, prop, v) => {
    const e = el(id);
    if (addedByUser.has(e)) return;
    const desc = Object.getOwnPropertyDescriptor(protoOf(e), prop);
    if (!desc || !desc.set) throw new Error('the element has no ' + prop);
    const before = desc.get.call(e);
    vx.writing++;
    try {
      desc.set.call(e, v);
      if (desc.get.call(e) !== before) {
        e.dispatchEvent(new Event('input', {bubbles: true}));
        e.dispatchEvent(new Event('change', {bubbles: true}));
      }
    } finally { vx.writing--; }
  };
  vx.setText = (id, v) => {
    const e = el(id);
    if (addedByUser.has(e)) return;
    if (e instanceof HTMLTextAreaElement) return vx.set(id, 'value', v);
    vx.writing++;
    try { e.innerText = v; } finally { vx.writing--; }
  };
  // A write made only where a person can see the element (the fallback's values). A batch judges
  // all of its such elements in one look before its first write: a write changes what is laid
  // out, and a look after each would lay the page out again for each. `frameSeen`: whether the
  // program saw this document's frame, for a frame whose parent is of another site (null when
  // the page judges its frames itself; a frame it cannot judge then counts as unseen).
  let judged = null;  // element id -> seen, for the batch running
  // `indexIfNone`: for a select, the index selected when no option has the value.
  // A write not made at once waits until the element comes into view or is uncovered (an
  // IntersectionObserver that also tracks what covers it tells when that may be), then is made
  // once the element is seen, unless its state has changed meanwhile (the user typed, the page
  // wrote) or a newer write to it came. It never waits for a frame the program found unseen.
  vx.setIf = (id, prop, v, frameSeen, indexIfNone) => {
    const e = el(id);
    const s = judged && judged.has(id) ? judged.get(id) : seen(e, newLook());
    const w = {id: id, prop: prop, v: v, frameSeen: frameSeen, indexIfNone: indexIfNone, state: stateOf(e)};
    dropWaiting(e);
    if (seenFor(s, frameSeen)) writeSeen(w);
    else if (!(e instanceof HTMLInputElement && e.type === 'hidden') && !(s === 'frame' && frameSeen === false))
      waitToBeSeen(e, w);
  };
  const seenFor = (s, frameSeen) => s === true || (s === 'frame' && frameSeen === true);
  const writeSeen = (w) => {
    vx.set(w.id, w.prop, w.v);
    const e = el(w.id);
    if (typeof w.indexIfNone === 'number' && e instanceof HTMLSelectElement && e.value === '')
      vx.set(w.id, 'selectedIndex', w.indexIfNone);
  };
  const waiting = new Map();  // element -> its write
  let viewObserver = null;
  const dropWaiting = (e) => {
    if (waiting.delete(e) && viewObserver) viewObserver.unobserve(e);
  };
  const cameIntoView = (entries) => {
    for (const entry of entries) {
      const e = entry.target, w = waiting.get(e);
      if (!w) { viewObserver.unobserve(e); continue; }
      if (!e.isConnected || stateOf(e) !== w.state) { dropWaiting(e); continue; }
      if (!entry.isIntersecting) continue;
      try {
        if (!seenFor(seen(e, newLook()), w.frameSeen)) continue;
        dropWaiting(e);
        writeSeen(w);
      } catch (x) { dropWaiting(e); }
    }
  };
  const waitToBeSeen = (e, w) => {
    if (!viewObserver)
      viewObserver = new IntersectionObserver(cameIntoView, {threshold: [0, 0.25, 0.5, 0.75, 1], trackVisibility: true, delay: 100});
    waiting.set(e, w);
    viewObserver.observe(e);
  };
  vx.scroll = (id) => { el(id).scrollIntoView(); };
  // Writes sent together, each [op, args, watched ids]: args[0] is the written element, the
  // watched ones are elements the program holds records of. Each answers [true, [the written
  // element's record once the write's events have run, whether the page changed anything else
  // meanwhile: a watched element (apart from a radio group's own clearing) or the document's
  // members]], or [false, why it failed]; a failed write does not stop the others.
  // The watched elements are looked at once before the batch and once after it, and each
  // written one just before and after its write, rather than every watched one around every
  // write: a change the page made is told by the write it shows at (a written element changed
  // before its write) or by the last write that succeeded (anything else), and each of them
  // makes the program read every record anew.
  const radioOf = (e) => e instanceof HTMLInputElement && e.type === 'radio' && e.name ? e : null;
  const sameRecord = (a, b, ignoreChecked) => {
    if (a === null || b === null) return a === b;
    for (let i = 0; i < a.length; ++i) {
      if (i === 6 && ignoreChecked) continue;
      const x = a[i], y = b[i];
      if (Array.isArray(x) && Array.isArray(y)) {
        if (x.length !== y.length || x.some((v, j) => v !== y[j])) return false;
      } else if (x !== y) return false;
    }
    return true;
  };
  const sameDoc = (a, b) => a[0] === b[0] && a[1] === b[1] && a[2] === b[2];
  vx.batch = (writes) => {
    judged = new Map();
    const look = newLook();
    for (const [op, args] of writes)
      if (op === 'setIf' && !judged.has(args[0])) {
        const e = held(args[0]);
        // (One that cannot be judged here is judged by its own write, which fails alone.)
        try { if (e && e.isConnected) judged.set(args[0], seen(e, look)); } catch (x) {}
      }
    const startDoc = docMembers();
    const watched = new Map();  // id -> [element or null, its record before the batch]
    for (const w of writes)
      for (const i of (Array.isArray(w[2]) ? w[2] : []))
        if (!watched.has(i)) {
          const e = held(i);
          watched.set(i, e ? [e, vx.rec(e, UNLABELLED)] : [null, null]);
        }
    // Radio buttons written, in order: [write index, element]. A radio button of the same group
    // written between two looks at one explains a change of its state (the browser's rule).
    const radios = [];
    const clearedBetween = (e, from, to) => {
      const g = radioOf(e);
      return !!g && radios.some(([n, r]) => n > from && n < to && r !== e && r.name === g.name && r.form === g.form);
    };
    const after = new Map();  // id of a written element -> [write index, its record after it]
    let lastDone = -1;
    const answers = writes.map(([op, args], n) => {
      try {
        const e = el(args[0]);
        const id = vx.id(e);
        const since = after.get(id) || (watched.has(id) ? [-1, watched.get(id)[1]] : null);
        const reacted = !!since && !sameRecord(since[1], vx.rec(e, UNLABELLED), clearedBetween(e, since[0], n));
        vx[op](...args);
        after.set(id, [n, vx.rec(e, UNLABELLED)]);
        if (radioOf(e)) radios.push([n, e]);
        lastDone = n;
        return [true, [e, reacted]];
      } catch (x) { return [false, String(x)]; }
    });
    if (lastDone < 0) return answers;
    // The written elements' whole records (with their labels, read once for the batch) are taken
    // once all writes are made.
    const map = lastDone > 20 ? labelMap([document, ...shadowRoots()]) : undefined;
    for (const a of answers) if (a[0]) a[1][0] = vx.rec(a[1][0], map);
    const end = writes.length;
    let reacted = !sameDoc(startDoc, docMembers());
    for (const [i, [e, rec]] of watched) {
      if (reacted) break;
      if (after.has(i)) continue;
      reacted = !!e && !sameRecord(rec, vx.rec(e, UNLABELLED), clearedBetween(e, -1, end));
    }
    for (const [i, [n, rec]] of after) {
      if (reacted) break;
      const e = held(i);
      reacted = !e || !sameRecord(rec, vx.rec(e, UNLABELLED), clearedBetween(e, n, end));
    }
    if (reacted) answers[lastDone][1][1] = true;
    return answers;
  };
  vx.frame = (j) => {
    // A frame asked for by its index after its page removed it is no longer there.
    if (j < 0 || j >= window.frames.length) return {gone: true};
    const w = window.frames[j];
    let href;
    try { href = w.location.href; void w.document; } catch (e) { return {refused: String(e && e.message)}; }
    const child = w.__vx;
    return {href: href, tok: child ? child.tok : null};
  };
  // The element of frame `j` (an iframe, frame or object), for a frame whose document is
  // refused: the browser names the frame it holds. False once the page has removed the frame.
  // (Frames in shadow roots are not among the window's frames.)
  vx.frameOwner = (j) => {
    const w = window.frames[j];
    if (!w) return false;
    for (const f of document.querySelectorAll('iframe,frame,object')) if (f.contentWindow === w) return f;
    return null;
  };
  // Whether a person can see this frame element (see seen).
  vx.seenElement = (el) => {
    const look = newLook();
    return seenIn(el, window, look, true) === true && frameSeen(window, look);
  };
  vx.frames = () => Array.from({length: window.frames.length}, (_, j) => vx.frame(j));

  // The user's own actions are heard at the window in the capture phase: the listeners are
  // installed before any script of the page runs, so no page can stop them first. Events a
  // page dispatches itself (isTrusted false) count for nothing.
  const on = (type, listener) => window.addEventListener(type, listener, true);
  on('click', e => {
    if (!e.isTrusted) return;
    touch(e);
    if (vx.cancelClick) e.preventDefault();
    send(KIND.click);
  });
  on('mousedown', e => {
    // The second press of a double click selects a word; cancelling the double click's
    // default means cancelling that press.
    if (e.isTrusted && e.detail > 1 && vx.cancelDblClick) e.preventDefault();
  });
  on('dblclick', e => {
    if (!e.isTrusted) return;
    if (vx.cancelDblClick) e.preventDefault();
    send(KIND.dblclick);
  });
  // The user sending a form: a trusted submit event in the task of the user's own click or key
  // (a page's requestSubmit(), or a click it makes itself, sends in a task of its own and tells
  // nothing), or the user's click on a button of the form typed into last, which the page sends
  // itself without a submit event. Told once for each such action and form, with the address of
  // this document, through the binding: the page does not wait for the program.
  vx.tellSubmits = true;  // tests turn it off to measure what telling costs the page
  let userTask = 0, lastTask = 0, typedForm = null;
  const userActs = (e) => {
    if (!e.isTrusted || userTask) return;
    userTask = ++lastTask;
    setTimeout(() => { userTask = 0; }, 0);
  };
  const toldIn = new WeakMap();  // form -> the user's task it was told in
  const tellSubmit = (form, task) => {
    if (!vx.tellSubmits || toldIn.get(form) === task) return;
    toldIn.set(form, task);
    if (typedForm === form) typedForm = null;
    send(KIND.submit, {href: location.href});
  };
  const typedInto = (e) => {
    const t = targetOf(e);
    if (e.isTrusted && isField(t) && t.form) typedForm = t.form;
  };
  on('keydown', e => { userActs(e); typedInto(e); });
  on('keypress', userActs);
  on('input', typedInto);
  on('submit', e => { if (e.isTrusted && userTask && e.target instanceof HTMLFormElement) tellSubmit(e.target, userTask); });
  on('click', e => {
    userActs(e);
    if (!e.isTrusted || !typedForm) return;
    const t = targetOf(e);
    const b = t && t.closest ? t.closest('button,input[type=button],input[type=submit],input[type=image],[role=button]') : null;
    const form = b && (b.form || b.closest('form'));
    if (form !== typedForm) return;
    // A submit button of a form that does not pass its checks sends nothing.
    if (b.type === 'submit' && !form.noValidate && form.matches(':invalid')) return;
    const task = userTask;
    // A submit event in the click's own task tells of it first.
    setTimeout(() => tellSubmit(form, task), 0);
  });
  // A field is "touched" from the user's own input on it (a key, a click, a paste, an input or
  // a change) until its value is reported. A change is reported only for a touched field, with
  // the field's record once the page's own handlers of the event have run (an input mask has
  // reformatted it), and only when its state differs from the one reported last. A field the
  // focus leaves is reported once more when touched: the page may have reformatted it since.
  const isField = (t) => t instanceof HTMLInputElement || t instanceof HTMLSelectElement ||
                         t instanceof HTMLTextAreaElement;
  const touched = new WeakSet();
  const reported = new WeakMap();
  const stateOf = (t) => [t.value, t.checked, t.selectedIndex].join('\u0000');
  function touch(e) { if (e.isTrusted && isField(targetOf(e))) byUser(targetOf(e)); }
  // A field the user changes is touched, and never announced as added afterwards; one that was
  // announced is no longer written by the fill of added fields.
  function byUser(t) {
    touched.add(t);
    known.add(t);
    if (addedFresh.has(t)) { addedFresh.delete(t); addedByUser.add(t); }
  }
  for (const type of ['keydown', 'paste', 'cut', 'drop']) on(type, touch);
  // A change or a focus move is announced once the page's own handlers of the event have run,
  // with the records as they left them: from the window, where the event ends its way, or from
  // a task of its own should it stop short of the window.
  // (The window listens in the bubble phase only while something waits: every listener costs
  // each event a visit to this world, the program's own writes included.)
  const WAYS = ['input', 'change', 'focusin', 'focusout'];
  let queued = [];
  // The fields that may share a changed field's key (its name, else its id) in any letter case,
  // up to the field itself in the order inputs, text areas, selects, so that the program numbers
  // the key without reading every field. ASCII letters are compared without case; any other
  // character counts as equal to any other (a wider net is never wrong).
  const loose = (s) => s.replace(/[^\x00-\x7f]/g, '\x80').toLowerCase();
  const namesakes = (t) => {
    const key = t.name || t.id;
    if (!key) return undefined;
    const want = loose(key), roots = shadowRoots(), out = [];
    const may = (v) => v.length === key.length && loose(v) === want;
    for (const tag of FIELD_TAGS)
      for (const f of deepTags(tag, roots)) {
        if (f === t || may(f.name) || may(f.id)) out.push(vx.rec(f));
        if (f === t) return out;
      }
    return undefined;
  };
  const reportField = (t, left) => {
    if (!touched.has(t) || !t.isConnected) return;
    const st = stateOf(t);
    if (!left && reported.get(t) === st) return;
    touched.delete(t);
    reported.set(t, st);
    send(KIND.change, Object.assign(fresh(t), {el: vx.id(t), left: !!left, peers: namesakes(t)}));
  };
  // Focus moves are told at most every 50 ms (a page focusing fields in a loop would otherwise
  // flood the program); the last one is always told.
  let focusSentAt = -1e9, focusTimer = 0;
  const sendFocus = (els) => {
    const now = performance.now();
    if (now - focusSentAt < 50) {
      if (!focusTimer) focusTimer = setTimeout(() => { focusTimer = 0; sendFocus([deepActive()]); },
                                               50 - (now - focusSentAt));
      return;
    }
    focusSentAt = now;
    // A focus move also comes when a dialog box closes, before the script that opened it goes
    // on: the document's members are left out of it, to be read when they are wanted.
    send(KIND.focusin, Object.assign(fresh(...els), {doc: undefined}));
  };
  const flush = () => {
    if (!queued.length) return;
    const q = queued;
    queued = [];
    for (const type of WAYS) window.removeEventListener(type, flush, false);
    for (const [k, els, left] of q) {
      if (k === KIND.focusin) sendFocus(els);
      else reportField(els[0], left);
    }
  };
  const announce = (k, els, left) => {
    if (!queued.length) {
      setTimeout(flush, 0);
      for (const type of WAYS) window.addEventListener(type, flush, false);
    }
    queued.push([k, els, !!left]);
  };
  const changed = (e) => {
    const t = targetOf(e);
    if (!e.isTrusted || vx.writing || !isField(t)) return;
    byUser(t);
    announce(KIND.change, [t]);
  };
  // A change event does not leave a shadow root: the root of a field that gets the focus is
  // listened to as well (the user focuses a field before changing it).
  const roots = new WeakSet();
  const listenToRoot = (t) => {
    const root = t instanceof Node ? t.getRootNode() : null;
    if (root instanceof ShadowRoot && !roots.has(root)) {
      roots.add(root);
      root.addEventListener('change', changed, true);
    }
  };
  on('focusin', e => {
    if (!e.isTrusted) return;
    listenToRoot(targetOf(e));
    announce(KIND.focusin, [targetOf(e), e.relatedTarget]);
  });
  // Also when the focus leaves the page (a Tab out of its last field, another window).
  on('focusout', e => { if (e.isTrusted && isField(targetOf(e))) announce(KIND.change, [targetOf(e)], true); });
  // The document's members come along: the page in front is shown at once.
  on('focus', e => { if (e.isTrusted && e.target === window) send(KIND.activate, {doc: docMembers(), recs: []}); });
  // The document's own events are heard at the window too: a frame's first, empty document
  // hands its window (and the hook with it) on to the document of its own origin that follows
  // it, and the hook then goes on with that document (see newDocument).
  on('visibilitychange', e => {
    if (e.isTrusted && document.visibilityState === 'visible') send(KIND.activate, {doc: docMembers(), recs: []});
  });
  on('input', changed);
  on('change', changed);
  // Ready states come from the browser's own lifecycle: events a page dispatches are not
  // trusted, and each state is told once, with the document's members (so that the program
  // need not ask a page busy loading for them).
  let readyTold = document.readyState;
  on('readystatechange', e => {
    newDocument();
    if (!e.isTrusted || document.readyState === readyTold) return;
    readyTold = document.readyState;
    send(KIND.readystate, {rs: document.readyState, doc: docMembers(), recs: []});
  });
  const linkOf = (t) => t && t.closest ? t.closest('a[href],area[href]') : null;
  const hrefOf = (a) => typeof a.href === 'string' ? a.href : String(a.getAttribute('href') || '');
  on('mouseover', e => {
    if (!e.isTrusted) return;
    const a = linkOf(e.target);
    if (a && a !== vx.hover) { vx.hover = a; send(KIND.hover, {href: hrefOf(a)}); }
  });
  on('mouseout', e => {
    if (!e.isTrusted) return;
    if (vx.hover && !(e.relatedTarget && vx.hover.contains(e.relatedTarget))) {
      vx.hover = null;
      send(KIND.hover, {href: ''});
    }
  });
  // Once the page's own handlers of its load event have run (the page is shown right after
  // them, in the same task), the document's members and its fields (up to 500 of them), what it
  // can tell of its frames (up to 2,000) and whether it is shown are told, so that the fill of a
  // page just opened need not ask for them first.
  // (A frame's first, empty document is none: the program watches no such document.)
  let loadedTold = false;
  const tellLoaded = () => {
    newDocument();
    if (loadedTold || document.readyState !== 'complete' || location.href === 'about:blank') return;
    loadedTold = true;
    // The same collections as the element reads: open shadow roots included, in document order.
    const TAGS = ['input', 'textarea', 'select'];
    const roots = shadowRoots();
    const lists = TAGS.map(t => deepTags(t, roots));
    const forms = lists.reduce((n, l) => n + l.length, 0) <= 500 ? {} : null;
    if (forms) {
      const map = labelMap([document, ...roots]);
      TAGS.forEach((t, i) => { forms[t.toUpperCase()] = lists[i].map(e => vx.rec(e, map)); });
    }
    const frames = window.frames.length <= 2000 ? vx.frames() : null;
    send(KIND.loaded, {doc: docMembers(), forms: forms, frames: frames, shown: document.visibilityState === 'visible'});
  };
  on('pageshow', e => { if (e.isTrusted) tellLoaded(); });

  // Fields that appear once the document has loaded: added by the page's scripts, or shown (a
  // step's display: none lifted). Each is announced once, when it is first rendered; the fields
  // of one burst (what the page changed up to the next microtask checkpoint) come in one
  // notification {doc, recs}, in document order: inputs, then text areas, then selects. The
  // fields rendered at load belong to the load's fill.
  const FIELD_TAGS = ['input', 'textarea', 'select'];
  const FIELDS = FIELD_TAGS.join(',');
  const WATCHED = {childList: true, subtree: true, attributes: true,
                   attributeFilter: ['style', 'class', 'hidden', 'open', 'type']};
  const known = new WeakSet();
  const addedFresh = new WeakSet();   // announced, not changed by the user since
  const addedByUser = new WeakSet();  // announced, then changed by the user: not written again
  // Whether the element has a box: asked of the style, which does not lay the page out.
  const rendered = (e) => e.checkVisibility ? e.checkVisibility() : e.getClientRects().length > 0;
  const observedRoots = new WeakSet();
  let observer = null;
  const observe = (root) => {
    if (observedRoots.has(root)) return;
    observedRoots.add(root);
    observer.observe(root, WATCHED);
  };
  // The fields in and under node `n`, in open shadow roots too (which are watched from then on).
  const gather = (n, out) => {
    // A node the page removed again before the next checkpoint shows nothing.
    if (!(n instanceof Element) || !n.isConnected) return;
    if (isField(n)) out.add(n);
    if (!n.firstElementChild && !n.shadowRoot) return;
    for (const f of n.querySelectorAll(FIELDS)) out.add(f);
    const hosts = n.shadowRoot ? [n] : [];
    for (const e of n.querySelectorAll('*')) if (e.shadowRoot) hosts.push(e);
    for (const h of hosts) {
      observe(h.shadowRoot);
      for (const c of h.shadowRoot.children) gather(c, out);
    }
  };
  const announceAdded = (records) => {
    const candidates = new Set();
    for (const r of records) {
      if (r.type === 'childList') for (const n of r.addedNodes) gather(n, candidates);
      else gather(r.target, candidates);
    }
    const shown = new Set();
    for (const f of candidates)
      if (!known.has(f) && f.isConnected && rendered(f)) { known.add(f); addedFresh.add(f); shown.add(f); }
    if (!shown.size) return;
    // One field needs no order, nor a look for shadow roots (a walk of the document).
    const roots = shown.size > 1 ? shadowRoots() : [];
    let order = [];
    if (shown.size === 1) order = [...shown];
    else if (!roots.length) {
      // Without shadow roots the fields sort among themselves, without a walk of the document.
      const before = (a, b) => a.compareDocumentPosition(b) & Node.DOCUMENT_POSITION_FOLLOWING ? -1 : 1;
      for (const tag of FIELD_TAGS) order.push(...[...shown].filter(f => f.localName === tag).sort(before));
    } else for (const tag of FIELD_TAGS) for (const f of deepTags(tag, roots)) if (shown.has(f)) order.push(f);
    const map = order.length > 20 ? labelMap([document, ...roots]) : undefined;
    // A few fields come with the fields that may share each one's key (see namesakes), so that
    // the program numbers their keys without reading every field of the page.
    const peers = order.length <= 32 ? order.map(f => namesakes(f) || null) : undefined;
    send(KIND.added, {doc: docMembers(), recs: order.map(f => vx.rec(f, map)), peers: peers});
  };
  const watchAdded = () => {
    if (observer) return;
    const roots = shadowRoots();
    for (const tag of FIELD_TAGS) for (const f of deepTags(tag, roots)) if (rendered(f)) known.add(f);
    observer = new MutationObserver(announceAdded);
    observe(document);
    for (const r of roots) observe(r);
  };
  if (document.readyState === 'complete') watchAdded();
  else on('readystatechange', () => { if (document.readyState === 'complete') watchAdded(); });
  // The window's document is another one (see above): it is told and watched as a document of
  // its own from the start.
  let hookedDocument = document;
  function newDocument() {
    if (document === hookedDocument) return;
    hookedDocument = document;
    loadedTold = false;
    readyTold = document.readyState;
    if (observer) observer.disconnect();
    observer = null;
    if (document.readyState === 'complete') watchAdded();
  }
  send(KIND.hello, {rs: document.readyState, href: location.href, doc: docMembers()});
  // A document that had loaded before the hook came (the program started after it) is told of
  // at once.
  tellLoaded();
})();
