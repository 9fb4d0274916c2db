// The page script: finds page elements by CSS, XPath, picker selector and
// element id, and hands out element ids that stay valid while the element
// is in the page.
(() => {
  if (typeof window.qvrpa_qvChrome_findElement === 'function') return;

  const elements = new Map();  // id -> WeakRef of the element
  const ids = new WeakMap();   // element -> id
  let next = 1;
  const session = Math.random().toString(36).slice(2, 8);

  function idOf(el) {
    let id = ids.get(el);
    if (!id) {
      id = 'qv-' + session + '-' + next++;
      ids.set(el, id);
      elements.set(id, new WeakRef(el));
    }
    return id;
  }

  function byId(id) {
    const ref = elements.get(id);
    const el = ref && ref.deref();
    return el && el.isConnected ? el : null;
  }

  function isFrame(el) {
    return el.nodeType === Node.ELEMENT_NODE && (el.tagName === 'IFRAME' || el.tagName === 'FRAME');
  }

  function byXPath(path, root) {
    const out = [];
    const doc = root ? (root.nodeType === Node.DOCUMENT_NODE ? root : root.ownerDocument) : document;
    const found = doc.evaluate(path, root || document, null, XPathResult.ORDERED_NODE_SNAPSHOT_TYPE, null);
    for (let i = 0; i < found.snapshotLength; i++) {
      const node = found.snapshotItem(i);
      if (node.nodeType === Node.ELEMENT_NODE) out.push(node);
    }
    return out;
  }

  function textOf(el) {
    return (el.innerText || el.textContent || '').trim();
  }

  // One step of a picker selector: an object of wanted properties, matched
  // among the descendants of each element found by the step before.
  function stepMatches(step, roots) {
    const out = [];
    for (const found of roots) {
      // A step after a frame looks inside the frame's page (same origin only:
      // the browser gives no way into another origin's document).
      const root = isFrame(found) ? found.contentDocument : found;
      if (!root) continue;
      let candidates;
      if (step.css) candidates = Array.from(root.querySelectorAll(step.css));
      else if (step.xpath) candidates = byXPath(step.xpath, root);
      else candidates = Array.from(root.querySelectorAll(step.tag || '*'));
      for (const el of candidates) {
        if (step.tag && el.tagName.toLowerCase() !== String(step.tag).toLowerCase()) continue;
        if (step.id != null && el.id !== String(step.id)) continue;
        if (step.name != null && el.getAttribute('name') !== String(step.name)) continue;
        if (step.class != null && !String(step.class).split(/\s+/).filter(Boolean).every(c => el.classList.contains(c))) continue;
        if (step.text != null && textOf(el) !== String(step.text)) continue;
        if (step.attrs) {
          let ok = true;
          for (const [k, v] of Object.entries(step.attrs)) if (el.getAttribute(k) !== String(v)) ok = false;
          if (!ok) continue;
        }
        if (!out.includes(el)) out.push(el);
      }
    }
    if (Number.isInteger(step.index)) return out[step.index] ? [out[step.index]] : [];
    return out;
  }

  function findAll(target, fromId) {
    const root = fromId ? byId(fromId) : document;
    if (!root) return [];
    if (Array.isArray(target)) {
      let current = [root];
      for (const step of target) current = stepMatches(step || {}, current);
      return current;
    }
    const text = String(target);
    if (elements.has(text)) {
      const el = byId(text);
      return el ? [el] : [];
    }
    if (text.startsWith('/') || text.startsWith('(') || text.startsWith('./')) return byXPath(text, root);
    return Array.from(root.querySelectorAll(text));
  }

  function visible(el) {
    if (!el.isConnected || !el.getClientRects().length) return false;
    const style = el.ownerDocument.defaultView.getComputedStyle(el);
    return style.visibility !== 'hidden' && style.visibility !== 'collapse' && style.display !== 'none';
  }

  // Every element an element request's target names: an element id, a
  // selector with a text the element must show, a CSS selector or an XPath.
  function matches(params, onlyvis) {
    let found;
    if (typeof params === 'string' && elements.has(params)) {
      const el = byId(params);
      found = el ? [el] : [];
    } else if (params && typeof params === 'object' && !Array.isArray(params)) {
      const txt = String(params.txt);
      found = findAll(String(params.selector)).filter(el => textOf(el).includes(txt));
    } else if (typeof params === 'string' && params.replace(/ /g, '').startsWith('[{')) {
      found = findAll(JSON.parse(params.replace(/'/g, '"')));
    } else {
      found = findAll(String(params));
    }
    return onlyvis ? found.filter(visible) : found;
  }

  // One element: `index` counts the matches from 1 (0 and null: the first);
  // an element id names its element whatever the index.
  function pickElement(params, onlyvis, index) {
    const found = matches(params, onlyvis);
    if (typeof params === 'string' && elements.has(params)) return found[0] || null;
    const at = Number.isInteger(index) && index > 0 ? index - 1 : 0;
    return found[at] || null;
  }

  function pick(params, onlyvis, index) {
    const el = pickElement(params, onlyvis, index);
    return el ? idOf(el) : null;
  }

  function valueOf(el, mode) {
    switch (mode) {
      case 'autoText':
        return 'value' in el && typeof el.value === 'string' ? el.value : (el.innerText || el.textContent || '');
      case 'text': return el.textContent;
      case 'innerText': return el.innerText;
      case 'value': return 'value' in el ? el.value : null;
      default: return el.getAttribute(mode);
    }
  }

  // The requests about an element's relatives and about every match.
  function relatives(cmd, request) {
    if (cmd === 'GetAllElements') {
      const found = matches(request.params, request.onlyvis);
      return request.getMode == null ? found.map(idOf) : found.map(el => valueOf(el, request.getMode));
    }
    const el = pickElement(request.params, request.onlyvis, request.index);
    if (!el) throw new Error('element not found');
    if (cmd === 'GetChildren') {
      let kids = Array.from(el.children);
      if (request.onlyvis) kids = kids.filter(visible);
      return kids.map(idOf);
    }
    if (cmd === 'GetParent') {
      let up = el;
      for (let i = 0; i < Number(request.uplevels) && up; i++) up = up.parentElement;
      return up ? [idOf(up)] : null;
    }
    if (cmd === 'GetSibling') {
      const other = request.position === 'prev' ? el.previousElementSibling : el.nextElementSibling;
      return other ? idOf(other) : null;
    }
    throw new Error('unknown command: ' + cmd);
  }

  function active() {
    let el = document.activeElement;
    if (!el || el.tagName === 'IFRAME' || el.tagName === 'FRAME') return null;
    return idOf(el);
  }

  function atPoint(x, y) {
    const el = document.elementFromPoint(x, y);
    if (!el || el.tagName === 'IFRAME' || el.tagName === 'FRAME') return null;
    return idOf(el);
  }

  function customAttributes(el) {
    const out = {};
    for (const attr of el.attributes) if (!['id', 'class', 'style'].includes(attr.name)) out[attr.name] = attr.value;
    return out;
  }

  function readValue(el, mode) {
    if (mode === 'auto') {
      return ('value' in el && typeof el.value === 'string' && el.tagName !== 'LI') ? el.value : (el.innerText || '').trim();
    }
    if (mode === 'text') return el.textContent;
    if (mode === 'innerText') return el.innerText;
    return 'value' in el ? el.value : el.getAttribute('value');
  }

  // Where the viewport of the element's own page lies in the top page's
  // viewport: the content corners of the frames around it, added up.
  function frameOffset(el) {
    let x = 0, y = 0;
    let view = el.ownerDocument.defaultView;
    while (view && view.frameElement) {
      const frame = view.frameElement;
      const r = frame.getBoundingClientRect();
      const style = frame.ownerDocument.defaultView.getComputedStyle(frame);
      x += r.left + frame.clientLeft + parseFloat(style.paddingLeft || 0);
      y += r.top + frame.clientTop + parseFloat(style.paddingTop || 0);
      view = frame.ownerDocument.defaultView;
    }
    return {x, y};
  }

  // The top viewport's corner on the screen. A real pointer event tells it
  // exactly (its screen point less its page point); until one has come, the
  // window's corner, less the shadow around its frame that the request
  // names (left, right, top, bottom: the window's outer size holds it), its
  // border (taken as alike on every side) and the browser's bars, which sit
  // above the page.
  let measured = null;
  function remember(e) {
    if (!e.isTrusted) return;
    measured = {dx: e.screenX - e.clientX - window.screenX, dy: e.screenY - e.clientY - window.screenY};
  }
  for (const type of ['mousemove', 'mousedown', 'mouseup', 'mouseover']) window.addEventListener(type, remember, true);

  function viewportOnScreen(shadow) {
    if (measured) return {x: window.screenX + measured.dx, y: window.screenY + measured.dy};
    const [left, right, , bottom] = Array.isArray(shadow) && shadow.length === 4 &&
        shadow.every(side => Number.isFinite(side) && side >= 0) ? shadow : [0, 0, 0, 0];
    const border = (window.outerWidth - left - right - window.innerWidth) / 2;
    return {x: window.screenX + left + border,
            y: window.screenY + window.outerHeight - bottom - window.innerHeight - border};
  }

  function fire(el, type) {
    el.dispatchEvent(new Event(type, {bubbles: true}));
  }

  // The requests that read or change one element.
  function act(cmd, request) {
    const el = pickElement(request.params, request.onlyvis, request.index);
    if (!el) throw new Error('element not found');
    switch (cmd) {
      case 'GetRect': {
        const r = el.getBoundingClientRect();
        let x = r.left, y = r.top;
        if (request.relative === 'parent' && el.parentElement) {
          const p = el.parentElement.getBoundingClientRect();
          x -= p.left;
          y -= p.top;
        } else if (request.relative !== 'parent') {
          const frame = frameOffset(el);
          x += frame.x;
          y += frame.y;
          if (request.relative === 'screen') {
            const origin = viewportOnScreen(request.shadow);
            x += origin.x;
            y += origin.y;
          }
        }
        return {x: Math.round(x), y: Math.round(y), width: Math.round(r.width), height: Math.round(r.height)};
      }
      case 'GetAttribute': {
        if (request.attrname == null) return customAttributes(el);
        const one = name => request.isProperty ? (el[name] === undefined ? null : el[name]) : el.getAttribute(name);
        if (Array.isArray(request.attrname)) {
          const out = {};
          for (const name of request.attrname) out[name] = one(String(name));
          return out;
        }
        return one(String(request.attrname));
      }
      case 'SetAttribute':
        el.setAttribute(String(request.attrname), String(request.value));
        return el.getAttribute(String(request.attrname)) === String(request.value);
      case 'GetValue':
        return readValue(el, request.method);
      case 'SetValue':
        if ('value' in el && el.tagName !== 'LI' && el.tagName !== 'BUTTON') {
          el.value = request.value;
          fire(el, 'input');
          fire(el, 'change');
          return el.value;
        }
        el.textContent = request.value;
        return el.textContent;
      case 'GetCheck':
        return !!el.checked;
      case 'SetCheck':
        if (el.type !== 'checkbox' && el.type !== 'radio') return false;
        if (el.checked !== !!request.ischeck) {
          el.checked = !!request.ischeck;
          fire(el, 'input');
          fire(el, 'change');
        }
        return el.checked === !!request.ischeck;
      case 'GetSelect': {
        if (!el.options) throw new Error('element is not a select element');
        const chosen = Array.from(el.options).filter(o => o.selected);
        return chosen.map(o => request.mode === 'value' ? o.value : request.mode === 'index' ? o.index : o.text);
      }
      case 'SetSelect': {
        if (!el.options) throw new Error('element is not a select element');
        const wanted = request.selected.map(String);
        const options = Array.from(el.options);
        const key = o => String(request.mode === 'value' ? o.value : request.mode === 'index' ? o.index : o.text);
        if (!options.some(o => wanted.includes(key(o)))) throw new Error('no option matches ' + JSON.stringify(request.selected));
        for (const o of options) o.selected = wanted.includes(key(o)) && (el.multiple || key(o) === wanted[0]);
        fire(el, 'input');
        fire(el, 'change');
        return true;
      }
    }
    throw new Error('unknown command: ' + cmd);
  }

  // When the page last scrolled: a smooth scroll has ended once the page has
  // been still for a moment. An instant scroll is over when it returns.
  let lastScroll = 0;
  let smoothScroll = false;
  window.addEventListener('scroll', () => { lastScroll = performance.now(); }, true);

  function inView(el) {
    const r = el.getBoundingClientRect();
    return r.bottom > 0 && r.right > 0 && r.top < innerHeight && r.left < innerWidth;
  }

  function moveToScreen(request) {
    const el = pickElement(request.params, request.onlyvis, request.index);
    if (!el) throw new Error('element not found');
    lastScroll = performance.now();
    smoothScroll = request.mode === 'smoothCenter';
    if (request.mode === 'ifNeed') {
      if (!inView(el)) el.scrollIntoView({block: 'nearest', inline: 'nearest', behavior: 'instant'});
    } else {
      el.scrollIntoView({block: 'center', inline: 'center', behavior: smoothScroll ? 'smooth' : 'instant'});
    }
    return idOf(el);
  }

  function scrollState() {
    return !smoothScroll || performance.now() - lastScroll > 150 ? 0 : 1;
  }

  function focus(request) {
    const el = pickElement(request.params, false, null);
    if (!el) throw new Error('element not found');
    if (request.focusMode === 'blur') el.blur();
    else el.focus();
    return true;
  }

  // A point of the element's box in its own page: a corner or the centre,
  // moved by the offsets.
  function pointIn(el, position, offsetX, offsetY) {
    const r = el.getBoundingClientRect();
    const x = {topLeft: r.left, bottomLeft: r.left, topRight: r.right, bottomRight: r.right}[position];
    const y = {topLeft: r.top, topRight: r.top, bottomLeft: r.bottom, bottomRight: r.bottom}[position];
    return {x: (x === undefined ? r.left + Math.trunc(r.width / 2) : x) + Number(offsetX || 0),
            y: (y === undefined ? r.top + Math.trunc(r.height / 2) : y) + Number(offsetY || 0)};
  }

  const BUTTONS = {left: [0, 1], middle: [1, 4], right: [2, 2]};

  // The events a real pointer gives, raised on the element in the order a
  // browser raises them: pointer events, then mouse events; a left press
  // focuses what it lands on unless the page prevents it.
  function pointer(cmd, request) {
    const el = pickElement(request.params, false, null);
    if (!el) throw new Error('element not found');
    const view = el.ownerDocument.defaultView;
    const at = pointIn(el, request.cursorPosition, request.cursorOffsetX, request.cursorOffsetY);
    const keys = request.keyModifiers || {};
    const [button, buttons] = BUTTONS[request.button] || BUTTONS.left;
    const base = {bubbles: true, cancelable: true, composed: true, view, clientX: at.x, clientY: at.y,
                  screenX: at.x + view.screenX, screenY: at.y + view.screenY,
                  altKey: !!keys.alt, ctrlKey: !!keys.ctrl, shiftKey: !!keys.shift, metaKey: !!keys.win};
    const mouse = (type, extra) => el.dispatchEvent(new MouseEvent(type, Object.assign({}, base, extra)));
    const ptr = (type, extra) => el.dispatchEvent(new PointerEvent(type, Object.assign(
      {pointerId: 1, pointerType: 'mouse', isPrimary: true}, base, extra)));
    const enter = () => {
      ptr('pointerover', {button: -1});
      ptr('pointerenter', {button: -1, bubbles: false, cancelable: false});
      mouse('mouseover', {button: 0});
      mouse('mouseenter', {button: 0, bubbles: false, cancelable: false});
      ptr('pointermove', {button: -1});
      mouse('mousemove', {button: 0});
    };
    const down = (detail) => {
      ptr('pointerdown', {button, buttons});
      if (mouse('mousedown', {button, buttons, detail}) && button === 0) {
        if (typeof el.focus === 'function') el.focus();
      }
    };
    const up = (detail) => {
      ptr('pointerup', {button, buttons: 0});
      mouse('mouseup', {button, buttons: 0, detail});
    };
    // A whole click: the left button clicks; the others raise auxclick, and
    // the right one also asks for the context menu.
    const click = (detail) => {
      down(detail);
      up(detail);
      if (button === 0) mouse('click', {button, detail});
      else mouse('auxclick', {button, detail});
      if (button === 2) mouse('contextmenu', {button, buttons: 0, detail});
    };
    if (cmd === 'Hover') {
      enter();
      return true;
    }
    enter();
    if (cmd === 'MouseDown') down(1);
    else if (cmd === 'MouseUp') up(1);
    else if (cmd === 'MouseDblClick') {
      click(1);
      click(2);
      if (button === 0) mouse('dblclick', {button, detail: 2});
    } else click(1);
    return true;
  }

  // Whether the element holds the keyboard focus: its own page's focused
  // element, in a page that has the focus (through every frame around it).
  function hasFocus(request) {
    const el = pickElement(request.params, false, null);
    if (!el) throw new Error('element not found');
    return el.ownerDocument.activeElement === el && el.ownerDocument.hasFocus();
  }

  window.qvrpa_qvChrome_pointer = pointer;
  window.qvrpa_qvChrome_hasFocus = hasFocus;
  window.qvrpa_qvChrome_focus = focus;
  window.qvrpa_qvChrome_move = moveToScreen;
  window.qvrpa_qvChrome_scrollState = scrollState;
  window.qvrpa_qvChrome_act = act;
  window.qvrpa_qvChrome_pick = pick;
  window.qvrpa_qvChrome_relatives = relatives;
  window.qvrpa_qvChrome_active = active;
  window.qvrpa_qvChrome_atPoint = atPoint;
  window.qvrpa_qvChrome_findElement = function (lookupText, forScript) {
    const payload = JSON.parse(decodeURIComponent(escape(atob(lookupText))));
    const found = findAll(payload.list, payload.from);
    return found.length ? found.map(el => ({elementUid: idOf(el)})) : [null];
  };
  window.qvrpa_qvChrome_find = function (target, fromId) {
    return findAll(target, fromId).map(idOf);
  };
  window.qvrpa_qvChrome_element = byId;
})();
