// The demo chat front end. Like any chat page shown in QORVAL, it reaches the desktop only through
// the page API object window.__CANOPY__; in a plain browser it still works as a chat page.
'use strict';

const api = window.__CANOPY__;
const me = 'You';
const peer = 'Mira';
const releaseNotes = 'https://example.org/qorval/release-notes';

const channels = {
  general: [
    {author: peer, text: 'Welcome to the QORVAL demo chat.'},
    {author: peer, text: 'Drag the title bar to move the window, double-click it to maximise.'},
    {author: peer, text: 'Release notes are on the web: ' + releaseNotes},
    {author: me, text: 'Looks good on the desktop!'},
  ],
  design: [
    {author: peer, text: 'The new icons are in. What ships next is in qorval://channel/releases'},
  ],
  releases: [
    {author: peer, text: 'Every release is signed; QORVAL offers it in the banner above when it is out.'},
  ],
};
const unread = {general: 0, design: 0, releases: 0};
const replies = [
  'Sounds good to me.',
  'On it, give me a minute.',
  'Did you see the design channel? qorval://channel/design',
  'Shipping it today.',
];
let current = 'general';
let replyIndex = 0;

// --- messages and channels ---------------------------------------------------------------------

// Text with its links: outside https links open in the user's browser, qorval: links switch channel.
function renderText(container, text) {
  const pattern = /(https:\/\/[^\s]+|qorval:\/\/[^\s]+)/g;
  let last = 0;
  for (const match of text.matchAll(pattern)) {
    container.append(text.slice(last, match.index));
    const link = document.createElement('a');
    link.href = match[0];
    link.textContent = match[0];
    if (match[0].startsWith('https:')) link.target = '_blank';
    container.append(link);
    last = match.index + match[0].length;
  }
  container.append(text.slice(last));
}

function renderMessage(message) {
  const element = document.createElement('div');
  element.className = 'message' + (message.author === me ? ' mine' : '') + (message.system ? ' system' : '');
  if (!message.system) {
    const author = document.createElement('span');
    author.className = 'author';
    author.textContent = message.author;
    element.append(author);
  }
  renderText(element, message.text);
  return element;
}

function renderChannels() {
  const list = document.getElementById('channels');
  list.replaceChildren();
  for (const name of Object.keys(channels)) {
    const item = document.createElement('li');
    item.dataset.channel = name;
    item.textContent = '# ' + name;
    if (name === current) item.className = 'active';
    if (unread[name] > 0) {
      const badge = document.createElement('span');
      badge.className = 'unread';
      badge.textContent = unread[name];
      item.append(badge);
    }
    item.addEventListener('click', () => showChannel(name));
    list.append(item);
  }
}

function renderMessages() {
  const list = document.getElementById('messages');
  list.replaceChildren(...channels[current].map(renderMessage));
  list.scrollTop = list.scrollHeight;
}

function showChannel(name) {
  if (!(name in channels)) {
    post(current, {system: true, text: 'There is no channel #' + name + '.'});
    return;
  }
  current = name;
  unread[name] = 0;
  document.getElementById('channel-title').textContent = '# ' + name;
  document.getElementById('text').placeholder = 'Message #' + name;
  renderChannels();
  renderMessages();
}

function post(channel, message) {
  channels[channel].push(message);
  if (channel === current) {
    document.getElementById('messages').append(renderMessage(message));
    const list = document.getElementById('messages');
    list.scrollTop = list.scrollHeight;
  } else {
    unread[channel] += 1;
    renderChannels();
  }
}

// qorval://channel/NAME switches to that channel.
function openLink(url) {
  let parsed;
  try {
    parsed = new URL(url);
  } catch {
    return;
  }
  if (parsed.protocol !== 'qorval:' || parsed.host !== 'channel') return;
  const name = decodeURIComponent(parsed.pathname.replace(/^\/+/, '').split('/')[0] || '');
  if (name) showChannel(name);
}

document.addEventListener('click', (event) => {
  const link = event.target instanceof Element && event.target.closest('a[href^="qorval:"]');
  if (!link) return;
  event.preventDefault();
  openLink(link.href);
});

// --- the simulated second user -----------------------------------------------------------------

async function windowIsAttended() {
  if (document.hidden || !document.hasFocus()) return false;
  const current = api && api.window && api.window.getCurrentWindow();
  if (!current) return true;
  try {
    return (await current.isVisible()) && (await current.isFocused()) && !(await current.isMinimized());
  } catch {
    return true;
  }
}

async function notify(title, body) {
  const notification = api && api.notification;
  if (!notification) return;
  try {
    let granted = await notification.isPermissionGranted();
    if (!granted) granted = (await notification.requestPermission()) === 'granted';
    if (granted) notification.sendNotification({title, body});
  } catch (error) {
    console.error('notification failed', error);
  }
}

function answerLater(channel) {
  const typing = document.getElementById('typing');
  const text = replies[replyIndex++ % replies.length];
  setTimeout(() => {
    typing.textContent = peer + ' is typing...';
  }, 800);
  setTimeout(async () => {
    typing.textContent = '';
    post(channel, {author: peer, text});
    if (!(await windowIsAttended())) notify(peer + ' in #' + channel, text);
  }, 2500);
}

document.getElementById('composer').addEventListener('submit', (event) => {
  event.preventDefault();
  const input = document.getElementById('text');
  const text = input.value.trim();
  if (!text) return;
  input.value = '';
  post(current, {author: me, text});
  answerLater(current);
});

// --- the window's own title bar ----------------------------------------------------------------

async function connectTitleBar() {
  const current = api && api.window && api.window.getCurrentWindow();
  if (!current) return;
  const maximize = document.getElementById('maximize');
  const reflect = async () => {
    const maximized = await current.isMaximized();
    maximize.innerHTML = maximized ? '&#x2750;' : '&#x25a1;';
    maximize.title = maximized ? 'Restore' : 'Maximise';
  };
  document.getElementById('minimize').addEventListener('click', () => current.minimize());
  maximize.addEventListener('click', () => current.toggleMaximize());
  document.getElementById('close').addEventListener('click', () => current.close());
  await current.onResized(() => reflect());
  await current.onFocusChanged(({payload: focused}) => document.body.classList.toggle('unfocused', !focused));
  await reflect();
}

// --- deep links --------------------------------------------------------------------------------

async function connectDeepLinks() {
  const deepLink = api && api.deepLink;
  if (!deepLink) return;
  await deepLink.onOpenUrl((urls) => urls.forEach(openLink));
  const start = await deepLink.getCurrent();
  if (start) start.forEach(openLink);
}

// --- the update banner -------------------------------------------------------------------------

function showBanner(text, {progress = null, button = true} = {}) {
  document.getElementById('update-banner').hidden = false;
  document.getElementById('update-text').textContent = text;
  const bar = document.getElementById('update-progress');
  bar.hidden = progress === null;
  if (progress !== null) bar.value = progress;
  document.getElementById('update-button').hidden = !button;
}

async function restartToUpdate() {
  const button = document.getElementById('update-button');
  button.disabled = true;
  try {
    // The download's progress comes from the updater namespace; the program's install_update then
    // installs the pending release and restarts into it.
    const update = await api.updater.check();
    if (!update) {
      document.getElementById('update-banner').hidden = true;
      return;
    }
    let total = null;
    let received = 0;
    showBanner('Downloading QORVAL ' + update.version + '...', {progress: 0, button: false});
    await update.download((event) => {
      if (event.event === 'Started') total = event.data.contentLength;
      if (event.event === 'Progress') received += event.data.chunkLength;
      if (total) showBanner('Downloading QORVAL ' + update.version + '...', {progress: received / total, button: false});
    });
    await update.close();
    showBanner('Restarting into QORVAL ' + update.version + '...', {progress: 1, button: false});
    await api.core.invoke('install_update');
  } catch (error) {
    showBanner('The update failed: ' + error);
    button.disabled = false;
  }
}

async function connectUpdates() {
  if (!api || !api.updater) return;
  const offer = (version) => {
    if (version) showBanner('QORVAL ' + version + ' is ready.');
  };
  document.getElementById('update-button').addEventListener('click', restartToUpdate);
  await api.event.listen('update-available', (event) => offer(event.payload));
  offer(await api.core.invoke('get_pending_update'));
}

async function showVersion() {
  if (!api || !api.app) return;
  document.getElementById('version').textContent = 'QORVAL ' + (await api.app.getVersion());
}

// --- start -------------------------------------------------------------------------------------

showChannel(current);
for (const connect of [connectTitleBar, connectDeepLinks, connectUpdates, showVersion]) {
  connect().catch((error) => console.error(connect.name, error));
}
window.addEventListener('load', () => fetch('/loaded', {method: 'POST'}));
