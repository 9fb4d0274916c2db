'use strict';
// qvChrome: carries out the requests that qvworker scripts send through the
// native host "qvchrome". Every request gets exactly one reply; all but
// findElement are {code, data}: 0 with the result, 2 with a wait-state text
// when the page or tab is not ready, 1 with the error text otherwise.

const HOST = 'qvchrome';
let port = null;

class WaitState extends Error {}

function connect() {
  port = chrome.runtime.connectNative(HOST);
  port.onMessage.addListener(onHostMessage);
  port.onDisconnect.addListener(() => {
    port = null;
    // The host ends with the browser's link to it; when only the host was
    // ended, a new one is started so that scripts can reconnect.
    setTimeout(connect, 1000);
  });
}

async function onHostMessage(message) {
  const id = message && message.id;
  const request = (message && message.request) || {};
  let reply;
  try {
    if (request.cmd === 'findElement') {
      reply = pickerToLookupText(request.argv || {});
    } else {
      const data = await dispatch(request);
      reply = {code: 0, data: data === undefined ? null : data};
    }
  } catch (e) {
    reply = {code: e instanceof WaitState ? 2 : 1, data: String((e && e.message) || e)};
  }
  if (port) port.postMessage({id, reply});
}

async function currentTab() {
  let [tab] = await chrome.tabs.query({active: true, lastFocusedWindow: true});
  if (!tab) [tab] = await chrome.tabs.query({active: true});
  if (!tab) throw new WaitState('no tab');
  return tab;
}

// A tab whose first page is still on its way shows the browser's empty
// stand-in, into which a script would wait for ever.
function awaitingFirstPage(tab) {
  return !!tab.pendingUrl && (!tab.url || tab.url === 'about:blank');
}

// Runs a script (`func` or `files`) in the top frame of the tab's page, at
// once: left to itself the browser holds scripts back until a loading page
// has finished, and no request may wait for that.
async function inject(tab, script) {
  if (awaitingFirstPage(tab)) throw new WaitState('page loading');
  try {
    return await chrome.scripting.executeScript(Object.assign({
      target: {tabId: tab.id, frameIds: [0]}, world: 'MAIN', injectImmediately: true,
    }, script));
  } catch (e) {
    const now = await chrome.tabs.get(tab.id).catch(() => null);
    if (!now) throw new WaitState('no tab');
    if (now.status !== 'complete') throw new WaitState('page loading');
    throw e;
  }
}

// Runs `func` in the top frame of the tab's page and returns its value.
async function inPage(tab, func, args = []) {
  const results = await inject(tab, {func, args});
  if (!results || !results.length) throw new WaitState('page null');
  const value = results[0].result;
  return value === undefined ? null : value;
}

// Whether the page script is in the current page. A page that is still on
// its way (its address not yet committed, or its document still being
// parsed) is not ready: the readiness handshake waits it out.
async function pageScriptPresent(tab) {
  if (tab.pendingUrl) throw new WaitState('page loading');
  const state = await inPage(tab, () => ({
    loading: document.readyState === 'loading',
    present: typeof window.qvrpa_qvChrome_findElement === 'function',
  }));
  if (state.loading) throw new WaitState('page loading');
  return state.present;
}

// A navigation that has not reached its page yet is the browser's: the page
// it leaves cannot stop it, so the browser's own stop is asked for through
// the debugger. False when the debugger cannot be had.
async function stopNavigation(tab) {
  const target = {tabId: tab.id};
  try {
    await chrome.debugger.attach(target, '1.3');
  } catch (e) {
    return false;
  }
  try {
    await chrome.debugger.sendCommand(target, 'Page.stopLoading');
    return true;
  } finally {
    await chrome.debugger.detach(target).catch(() => {});
  }
}

// The script runs as the page's own code would; its value comes back as JSON.
async function runScript(code) {
  try {
    let value = (0, eval)(code);
    if (value && typeof value.then === 'function') value = await value;
    if (value === undefined) return {ok: true, value: null};
    try {
      return {ok: true, value: JSON.parse(JSON.stringify(value))};
    } catch (e) {
      return {ok: true, value: String(value)};
    }
  } catch (e) {
    return {ok: false, error: String((e && e.message) || e)};
  }
}

function pageSource() {
  const doctype = document.doctype ? new XMLSerializer().serializeToString(document.doctype) + '\n' : '';
  return doctype + document.documentElement.outerHTML;
}

function scrollPosition() {
  const s = document.scrollingElement || document.documentElement;
  return {ScrollLeft: Math.round(s.scrollLeft), ScrollTop: Math.round(s.scrollTop)};
}

async function scrollTo(left, top, smooth, waitTime) {
  window.scrollTo({left, top, behavior: smooth ? 'smooth' : 'instant'});
  await new Promise(resolve => setTimeout(resolve, waitTime));
  const s = document.scrollingElement || document.documentElement;
  return {ScrollLeft: Math.round(s.scrollLeft), ScrollTop: Math.round(s.scrollTop)};
}

// A picker selector goes to the page script as Base64 of its JSON list; the
// selector may use single quotes, as picker selectors usually do.
function pickerToLookupText(argv) {
  const text = String(argv.selectorString || '');
  let list;
  try {
    list = JSON.parse(text);
  } catch (e) {
    list = JSON.parse(text.replace(/'/g, '"'));
  }
  const payload = JSON.stringify({list, from: argv.fromElementUid == null ? null : argv.fromElementUid});
  return btoa(unescape(encodeURIComponent(payload)));
}

// The browser allows two captures a second: a quick second one waits its turn.
async function captureVisible(windowId) {
  for (let attempt = 0; ; attempt++) {
    try {
      return await chrome.tabs.captureVisibleTab(windowId, {format: 'png'});
    } catch (e) {
      if (attempt >= 10 || !String(e && e.message).includes('MAX_CAPTURE_VISIBLE_TAB_CALLS_PER_SECOND')) throw e;
      await new Promise(resolve => setTimeout(resolve, 300));
    }
  }
}

async function switchTab(query) {
  let tabs;
  if (query && typeof query.title === 'string') {
    tabs = await chrome.tabs.query({title: query.title});
  } else if (query && typeof query.url === 'string') {
    tabs = (await chrome.tabs.query({})).filter(t => t.url === query.url);
  } else {
    throw new Error('SwitchTab needs a title or a url');
  }
  if (!tabs.length) return false;
  const tab = tabs[0];
  await chrome.tabs.update(tab.id, {active: true});
  await chrome.windows.update(tab.windowId, {focused: true});
  return true;
}

async function dispatch(request) {
  if (typeof request.CS === 'string') {
    // Nothing to carry the script yet: the readiness handshake hands it over
    // again once the page is there.
    const tab = await currentTab();
    if (!awaitingFirstPage(tab)) await inject(tab, {files: ['page_script.js']});
    return null;
  }
  switch (request.cmd) {
    case 'CheckQvworkerIsScrolling':
      return pageScriptPresent(await currentTab());
    case 'RunJS': {
      const tab = await currentTab();
      const result = await inPage(tab, runScript, [String(request.code)]);
      if (!result) throw new WaitState('page null');
      if (!result.ok) throw new Error(result.error);
      return result.value;
    }
    case 'ClearStorage':
      await chrome.storage.session.clear();
      return null;
    case 'GoUrl': {
      const tab = await currentTab();
      await chrome.tabs.update(tab.id, {url: String(request.url)});
      return null;
    }
    // The page's own history calls: the toolbar's back and forward skip
    // entries that were left without a user gesture, which scripts never make.
    case 'GoBack': {
      const tab = await currentTab();
      await inPage(tab, () => { history.back(); return null; });
      return null;
    }
    case 'GoForward': {
      const tab = await currentTab();
      await inPage(tab, () => { history.forward(); return null; });
      return null;
    }
    case 'Refresh': {
      const tab = await currentTab();
      await chrome.tabs.reload(tab.id, {bypassCache: !!request.passCache});
      return null;
    }
    case 'CreateTab': {
      const options = {active: request.active !== false};
      if (typeof request.url === 'string') options.url = request.url;
      await chrome.tabs.create(options);
      return null;
    }
    case 'CloseTab': {
      const tab = await currentTab();
      const all = await chrome.tabs.query({});
      if (all.length <= 1) return false;
      await chrome.tabs.remove(tab.id);
      return true;
    }
    case 'GetTitle':
      return (await currentTab()).title;
    case 'GetURL':
      return (await currentTab()).url;
    case 'WaitPage':
      return (await currentTab()).status === 'complete';
    case 'Stop': {
      const tab = await currentTab();
      if (tab.pendingUrl) return stopNavigation(tab);
      return inPage(tab, () => { window.stop(); return true; });
    }
    case 'GetPageSource': {
      const tab = await currentTab();
      if (tab.status !== 'complete') throw new WaitState('page loading');
      return inPage(tab, pageSource);
    }
    case 'GetScrollPosition': {
      const tab = await currentTab();
      return [await inPage(tab, scrollPosition)];
    }
    case 'SetScrollPosition': {
      const tab = await currentTab();
      return inPage(tab, scrollTo,
        [Number(request.scrollLeft), Number(request.scrollTop), !!request.smooth, Number(request.waitTime) || 0]);
    }
    case 'PageShot': {
      const tab = await currentTab();
      return captureVisible(tab.windowId);
    }
    case 'SwitchTab':
      return switchTab(request.query);
    case 'QueryTab':
      return (await chrome.tabs.query({})).map(t => ({
        id: t.id, windowId: t.windowId, index: t.index, title: t.title, url: t.url,
        active: t.active, status: t.status,
      }));
    case 'Download': {
      const options = {url: String(request.url), conflictAction: request.filenameConflictAction || 'uniquify'};
      if (typeof request.filename === 'string') options.filename = request.filename;
      return chrome.downloads.download(options);
    }
    case 'DownloadQuery':
      return chrome.downloads.search({id: request.id});
    case 'EraseDownloadHistory':
      await chrome.downloads.erase({id: request.id});
      return null;
    case 'Exists':
    case 'GetQvElementId':
    case 'WaitElement': {
      const tab = await currentTab();
      const result = await inPage(tab, (params, onlyvis, index) => {
        if (typeof window.qvrpa_qvChrome_pick !== 'function') return {missing: true};
        return {id: window.qvrpa_qvChrome_pick(params, onlyvis, index)};
      }, [request.params, !!request.onlyvis, request.index == null ? null : request.index]);
      if (result.missing) throw new WaitState('DOM not load');
      return result.id;
    }
    case 'MouseClick':
    case 'MouseDblClick':
    case 'MouseDown':
    case 'MouseUp':
    case 'Hover':
    case 'CheckClickFocus':
    case 'MoveElementToScreen':
    case 'CheckScrollState':
    case 'Focus':
    case 'GetRect':
    case 'GetAttribute':
    case 'SetAttribute':
    case 'GetValue':
    case 'SetValue':
    case 'GetCheck':
    case 'SetCheck':
    case 'GetSelect':
    case 'SetSelect':
    case 'GetChildren':
    case 'GetParent':
    case 'GetSibling':
    case 'GetAllElements':
    case 'GetActiveElement':
    case 'GetElementByXY': {
      const tab = await currentTab();
      const result = await inPage(tab, (cmd, req) => {
        if (typeof window.qvrpa_qvChrome_relatives !== 'function') return {missing: true};
        try {
          if (cmd === 'GetActiveElement') return {value: window.qvrpa_qvChrome_active()};
          if (cmd === 'MoveElementToScreen') return {value: window.qvrpa_qvChrome_move(req)};
          if (cmd === 'Focus') return {value: window.qvrpa_qvChrome_focus(req)};
          if (cmd === 'CheckClickFocus') return {value: window.qvrpa_qvChrome_hasFocus(req)};
          if (['MouseClick', 'MouseDblClick', 'MouseDown', 'MouseUp', 'Hover'].includes(cmd)) {
            return {value: window.qvrpa_qvChrome_pointer(cmd, req)};
          }
          if (cmd === 'CheckScrollState') return {value: window.qvrpa_qvChrome_scrollState()};
          if (cmd === 'GetElementByXY') return {value: window.qvrpa_qvChrome_atPoint(req.params[0], req.params[1])};
          if (['GetChildren', 'GetParent', 'GetSibling', 'GetAllElements'].includes(cmd)) {
            return {value: window.qvrpa_qvChrome_relatives(cmd, req)};
          }
          return {value: window.qvrpa_qvChrome_act(cmd, req)};
        } catch (e) {
          return {error: String((e && e.message) || e)};
        }
      }, [request.cmd, request]);
      if (result.missing) throw new WaitState('DOM not load');
      if (result.error) throw new Error(result.error);
      return result.value === undefined ? null : result.value;
    }
    default:
      throw new Error('unknown command: ' + request.cmd);
  }
}

connect();
