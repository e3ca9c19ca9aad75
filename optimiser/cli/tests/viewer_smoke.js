// Opens a web-viewer folder in headless Chromium and reports what the page
// did. Usage: node viewer_smoke.js <chromium> <folder> <screenshot.png>
//
// The folder is served on 127.0.0.1 (a port the system picks). Chromium runs
// with software WebGL and is driven over its DevTools pipe: the script waits
// until the viewer's scene is ready, its camera set, the loading screen gone
// and a few frames drawn, then writes a 640 x 480 screenshot. Output, one
// item a line:
//   "ready" or "not ready"
//   "error <text>" for every console error, uncaught exception and failed
//   request of the page
const child_process = require('child_process');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');

const [chromium, folder, screenshot] = process.argv.slice(2);
const kTimeoutMs = 30000;
const kMimeTypes = {
    '.html': 'text/html', '.js': 'text/javascript', '.gltf': 'model/gltf+json', '.bin': 'application/octet-stream',
    '.png': 'image/png', '.jpg': 'image/jpeg', '.ktx2': 'image/ktx2', '.dds': 'image/vnd-ms.dds', '.txt': 'text/plain',
};

const errors = [];

const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    // The browser asks for a page icon on its own; the viewer has none.
    if (name === '/favicon.ico') {
        response.writeHead(204);
        response.end();
        return;
    }
    const file = path.join(folder, path.normalize(name === '/' ? '/index.html' : name));
    fs.readFile(file, (error, data) => {
        if (error) {
            errors.push('request ' + name + ' failed: ' + error.code);
            response.writeHead(404);
            response.end();
            return;
        }
        response.writeHead(200, {'Content-Type': kMimeTypes[path.extname(file)] || 'application/octet-stream'});
        response.end(data);
    });
});

let finished = false;
function finish(ready, browser, profile) {
    if (finished) return;
    finished = true;
    console.log(ready ? 'ready' : 'not ready');
    for (const e of errors) console.log('error ' + e.replace(/\s+/g, ' '));
    server.close();
    // The profile goes once the browser has stopped writing to it.
    const removeProfile = () => {
        try {
            fs.rmSync(profile, {recursive: true, force: true});
        } catch (error) {
            // left in the temporary folder
        }
        process.exit(0);
    };
    if (browser && browser.exitCode === null && browser.signalCode === null) {
        browser.on('exit', removeProfile);
        browser.stdio[3].write(JSON.stringify({id: 0, method: 'Browser.close'}) + '\0');
        setTimeout(() => browser.kill('SIGKILL'), 3000).unref();
    } else {
        removeProfile();
    }
}

server.listen(0, '127.0.0.1', () => {
    const url = 'http://127.0.0.1:' + server.address().port + '/index.html';
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tsn-viewer-smoke-'));
    const browser = child_process.spawn(chromium, [
        '--headless=new', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--no-sandbox',
        '--no-first-run', '--disable-extensions', '--user-data-dir=' + profile,
        '--remote-debugging-pipe', 'about:blank',
    ], {stdio: ['ignore', 'ignore', 'ignore', 'pipe', 'pipe']});
    browser.on('error', (error) => { errors.push('cannot start ' + chromium + ': ' + error.message); finish(false, null, profile); });
    const timer = setTimeout(() => { errors.push('timed out after ' + kTimeoutMs + ' ms'); finish(false, browser, profile); },
                             kTimeoutMs);

    // DevTools messages are JSON texts ended by a NUL byte.
    let nextId = 1;
    const pending = new Map();
    const send = (method, params = {}, sessionId) => new Promise((resolve, reject) => {
        const id = nextId++;
        pending.set(id, {resolve, reject});
        browser.stdio[3].write(JSON.stringify({id, method, params, sessionId}) + '\0');
    });
    let buffered = '';
    browser.stdio[4].on('data', (chunk) => {
        buffered += chunk.toString('utf8');
        let end;
        while ((end = buffered.indexOf('\0')) >= 0) {
            const message = JSON.parse(buffered.slice(0, end));
            buffered = buffered.slice(end + 1);
            if (message.id && pending.has(message.id)) {
                const {resolve, reject} = pending.get(message.id);
                pending.delete(message.id);
                if (message.error) reject(new Error(message.error.message)); else resolve(message.result);
            } else if (message.method === 'Runtime.consoleAPICalled' && ['error', 'assert'].includes(message.params.type)) {
                errors.push('console: ' + message.params.args.map((a) => a.value !== undefined ? a.value : a.description).join(' '));
            } else if (message.method === 'Runtime.exceptionThrown') {
                const details = message.params.exceptionDetails;
                errors.push('exception: ' + (details.exception && details.exception.description || details.text));
            } else if (message.method === 'Log.entryAdded' && message.params.entry.level === 'error') {
                errors.push('log: ' + message.params.entry.text + (message.params.entry.url ? ' ' + message.params.entry.url : ''));
            }
        }
    });

    // True once the scene is drawn as the viewer leaves it.
    const state = `(function () {
        var store = BABYLON.EngineStore || BABYLON.Engine;
        var scene = window.BABYLON && store.LastCreatedScene;
        if (!scene || !scene.activeCamera || !scene.isReady() || document.getElementById('babylonjsLoadingDiv')) return -1;
        return scene.getFrameId();
    })()`;
    const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

    (async () => {
        const {targetInfos} = await send('Target.getTargets');
        const page = targetInfos.find((t) => t.type === 'page');
        const {sessionId} = await send('Target.attachToTarget', {targetId: page.targetId, flatten: true});
        await send('Runtime.enable', {}, sessionId);
        await send('Log.enable', {}, sessionId);
        await send('Page.enable', {}, sessionId);
        await send('Emulation.setDeviceMetricsOverride', {width: 640, height: 480, deviceScaleFactor: 1, mobile: false},
                   sessionId);
        await send('Page.navigate', {url}, sessionId);
        // A page that reported an error gets one more second to report the
        // rest, and is not waited for any longer.
        let firstFrame = -1, errorSeenAt = 0;
        for (;;) {
            await sleep(100);
            if (errors.length && !errorSeenAt) errorSeenAt = Date.now();
            if (errorSeenAt && Date.now() - errorSeenAt > 1000) {
                clearTimeout(timer);
                finish(false, browser, profile);
                return;
            }
            let frame = -1;
            try {
                frame = (await send('Runtime.evaluate', {expression: state, returnByValue: true}, sessionId)).result.value;
            } catch (error) {
                frame = -1; // the page is still being replaced
            }
            if (typeof frame !== 'number' || frame < 0) continue;
            if (firstFrame < 0) firstFrame = frame;
            if (frame >= firstFrame + 5) break;
        }
        const {data} = await send('Page.captureScreenshot', {format: 'png'}, sessionId);
        fs.writeFileSync(screenshot, Buffer.from(data, 'base64'));
        clearTimeout(timer);
        finish(true, browser, profile);
    })().catch((error) => {
        clearTimeout(timer);
        errors.push('DevTools: ' + error.message);
        finish(false, browser, profile);
    });
});
