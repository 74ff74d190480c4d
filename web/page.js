"use strict";
// The page around the game (src/web/WebGame.h): it loads the wasm, runs a
// frame only when the game has something to do (an animation frame while
// anything moves, a timer towards its next timed wait, else nothing until
// input), hands it pointer and focus input, and gives it the browser's
// services: localStorage, fetch(), WebAudio, window.open and the clipboard.
//
// ?manual&seed=N is the test mode: frames run only when window.quibbix.step()
// says, 1/60 s each (docs/web.md). ?online: the page's own origin is its
// leaderboard server (a page that quibbix-server serves), whatever the
// settings say.

(() => {
  const params = new URLSearchParams(location.search);
  const manual = params.has("manual");
  const server = params.has("online") && location.protocol.startsWith("http") ? location.origin + "/" : "";
  const seed = params.has("seed") && /^\d{1,15}$/.test(params.get("seed"))
    ? Number(params.get("seed"))
    : crypto.getRandomValues(new Uint32Array(1))[0];
  const canvas = document.getElementById("game");
  const renderer = new QuibbixDraw.Renderer(canvas);
  let game = null;
  let ended = false;
  let drawnSignature = "";
  let frameRequest = 0;
  let timer = 0;
  const counts = { frames: 0, drawn: 0 };

  // ---- The browser's services, called from the wasm (src/web/Browser.cpp) ----

  class Voices {
    constructor() {
      this.context = null;
      this.buffers = new Map();
      this.playing = new Map();
      // Sources started and not yet ended, fades included: while there are
      // none the context is kept suspended, its graph rendering nothing.
      this.live = new Set();
      this.allowed = false;
      this.running = false;
    }
    audio() {
      if (!this.context) {
        const Context = window.AudioContext || window.webkitAudioContext;
        if (!Context) {
          return null;
        }
        // Suspended until the first tap, as browsers require.
        this.context = new Context();
        this.running = this.context.state === "running";
        this.allowed = this.allowed || this.running;
      }
      return this.context;
    }
    // From the first tap on, a context may run; it runs only while a sound
    // plays, resumed inside a tap's handler where the tap starts one.
    resume() {
      this.allowed = true;
      this.settle();
    }
    settle() {
      const context = this.context;
      const run = this.allowed && this.live.size > 0;
      if (context && run !== this.running) {
        this.running = run;
        (run ? context.resume() : context.suspend()).catch(() => {});
      }
    }
    clip(name, samples, rate) {
      const context = this.audio();
      if (!context) {
        return;
      }
      const buffer = context.createBuffer(1, Math.max(samples.length, 1), rate);
      const channel = buffer.getChannelData(0);
      for (let i = 0; i < samples.length; ++i) {
        channel[i] = samples[i] / 32768;
      }
      this.buffers.set(name, buffer);
    }
    play(voice, name, volume, pitch, loop) {
      this.stop(voice);
      const context = this.audio();
      const buffer = this.buffers.get(name);
      if (!context || !buffer) {
        return;
      }
      const source = context.createBufferSource();
      source.buffer = buffer;
      source.loop = loop;
      source.playbackRate.value = pitch;
      const gain = context.createGain();
      gain.gain.value = volume;
      source.connect(gain).connect(context.destination);
      source.onended = () => {
        const playing = this.playing.get(voice);
        if (playing && playing.source === source) {
          this.playing.delete(voice);
        }
        this.live.delete(source);
        this.settle();
      };
      source.start();
      this.playing.set(voice, { source, gain, loop });
      this.live.add(source);
      this.settle();
    }
    set(voice, volume, pitch, loop) {
      const sounding = this.playing.get(voice);
      if (sounding) {
        sounding.gain.gain.value = volume;
        sounding.source.playbackRate.value = pitch;
        sounding.source.loop = loop;
        sounding.loop = loop;
      }
    }
    // Faded out so that it does not click; a loop over 0.4 s.
    stop(voice) {
      const sounding = this.playing.get(voice);
      if (!sounding) {
        return;
      }
      this.playing.delete(voice);
      const now = this.context.currentTime;
      const fade = sounding.loop ? 0.4 : 0.01;
      sounding.gain.gain.setValueAtTime(sounding.gain.gain.value, now);
      sounding.gain.gain.linearRampToValueAtTime(0, now + fade);
      sounding.source.stop(now + fade);
    }
  }
  const voices = new Voices();

  const requests = new Map();
  function httpEnded(id, status, error, body) {
    const request = requests.get(id);
    if (!request) {
      return;
    }
    requests.delete(id);
    clearTimeout(request.timer);
    game.ccall("quibbix_http_done", null, ["number", "number", "string", "string"], [id, status, error, body || ""]);
    afterInput();
  }

  const web = {
    openAddress(address) {
      // Inside the tap's own handler, so a popup blocker lets it through;
      // with noopener the page cannot tell whether a tab opened.
      window.open(address, "_blank", "noopener");
      return true;
    },
    storageGet(key) {
      try {
        return window.localStorage.getItem(key);
      } catch (e) {
        return null;
      }
    },
    storageSet(key, value) {
      try {
        window.localStorage.setItem(key, value);
        return true;
      } catch (e) {
        return false;
      }
    },
    storageRemove(key) {
      try {
        window.localStorage.removeItem(key);
      } catch (e) {
        // Storage turned off: there is nothing to remove.
      }
    },
    httpStart(id, url, timeoutSeconds) {
      const abort = new AbortController();
      const request = { abort, timedOut: false, timer: 0 };
      request.timer = setTimeout(() => {
        request.timedOut = true;
        abort.abort();
      }, timeoutSeconds * 1000);
      requests.set(id, request);
      // No cookies, and no-cors: any site answers, its status hidden when
      // it is another origin's.
      fetch(url, { mode: "no-cors", credentials: "omit", cache: "no-store", redirect: "follow", signal: abort.signal })
        .then((response) => {
          if (response.body) {
            response.body.cancel().catch(() => {});
          }
          httpEnded(id, response.type === "opaque" ? 0 : response.status, "");
        })
        .catch(() => httpEnded(id, 0, request.timedOut ? "timed out" : "no connection"));
    },
    // A leaderboard server's call: its answer read, but no further than
    // maxBytes, and no cookies sent.
    httpCall(id, method, url, body, token, maxBytes, timeoutSeconds) {
      const abort = new AbortController();
      const request = { abort, timedOut: false, timer: 0 };
      request.timer = setTimeout(() => {
        request.timedOut = true;
        abort.abort();
      }, timeoutSeconds * 1000);
      requests.set(id, request);
      const headers = { Accept: "application/json" };
      if (body) {
        headers["Content-Type"] = "application/json";
      }
      if (token) {
        headers.Authorization = "Bearer " + token;
      }
      const init = { method, headers, credentials: "omit", cache: "no-store", redirect: "follow", signal: abort.signal };
      if (body) {
        init.body = body;
      }
      fetch(url, init)
        .then(async (response) => {
          const reader = response.body ? response.body.getReader() : null;
          const parts = [];
          let length = 0;
          while (reader) {
            const { done, value } = await reader.read();
            if (done) {
              break;
            }
            length += value.length;
            if (length > maxBytes) {
              reader.cancel().catch(() => {});
              httpEnded(id, response.status, "the response is longer than " + maxBytes + " bytes");
              return;
            }
            parts.push(value);
          }
          const whole = new Uint8Array(length);
          let at = 0;
          for (const part of parts) {
            whole.set(part, at);
            at += part.length;
          }
          const error = response.status >= 400 ? "the server answered with status " + response.status : "";
          httpEnded(id, response.status, error, new TextDecoder().decode(whole));
        })
        .catch(() => httpEnded(id, 0, request.timedOut ? "timed out" : "no connection"));
    },
    httpCancel(id) {
      const request = requests.get(id);
      if (request) {
        requests.delete(id);
        clearTimeout(request.timer);
        request.abort.abort();
      }
    },
    audioClip: (name, samples, rate) => voices.clip(name, samples, rate),
    audioPlay: (voice, name, volume, pitch, loop) => voices.play(voice, name, volume, pitch, loop),
    audioSet: (voice, volume, pitch, loop) => voices.set(voice, volume, pitch, loop),
    audioStop: (voice) => voices.stop(voice),
    copyText(text) {
      if (!navigator.clipboard) {
        return false;
      }
      navigator.clipboard.writeText(text).catch(() => {});
      return true;
    },
  };

  // ---- Frames ----

  function draw(force) {
    if (renderer.fit()) {
      force = true;
    }
    const list = QuibbixDraw.readList(game.HEAPU8.buffer, game._quibbix_draw());
    if (!force && list.signature === drawnSignature) {
      return;
    }
    renderer.draw(list.commands, force);
    drawnSignature = list.signature;
    ++counts.drawn;
  }

  function showEnd() {
    cancelFrames();
    canvas.hidden = true;
    document.getElementById("ended").hidden = false;
  }

  function cancelFrames() {
    if (frameRequest) {
      cancelAnimationFrame(frameRequest);
      frameRequest = 0;
    }
    if (timer) {
      clearTimeout(timer);
      timer = 0;
    }
  }

  function frame(time) {
    frameRequest = 0;
    ++counts.frames;
    ended = !game._quibbix_frame(time / 1000);
    draw(false);
    plan();
  }

  // The frames of a timed wait run on a timer: nothing moves between its
  // steps, and an animation frame would wake the browser's whole frame
  // machinery for each. The frame that wakes from the wait and the one a
  // frame later that reaches its end (as in the window) run together, at
  // the second's time; what they draw shows at the next display frame.
  function wake(wait) {
    timer = setTimeout(() => {
      timer = 0;
      const now = performance.now();
      ++counts.frames;
      ended = !game._quibbix_frame((now - 1000 / 60) / 1000);
      if (!ended && game._quibbix_next_frame_in() === 0) {
        frame(now);
      } else {
        afterInput();
      }
    }, Math.ceil(wait * 1000 + 1000 / 60));
  }

  // The next frame: now, at the next timed wait, or none until input.
  function plan() {
    cancelFrames();
    if (ended || game._quibbix_ended()) {
      ended = true;
      showEnd();
      return;
    }
    if (manual || document.hidden) {
      return;
    }
    const wait = game._quibbix_next_frame_in();
    if (wait === 0) {
      frameRequest = requestAnimationFrame(frame);
    } else if (Number.isFinite(wait)) {
      wake(wait);
    }
  }

  function afterInput() {
    draw(false);
    plan();
  }

  // ---- Input ----

  function pointer(kind, event) {
    if (!game || ended || (event.pointerType === "mouse" && event.button !== 0 && kind !== 2)) {
      return;
    }
    voices.resume();
    const point = renderer.toCanvas(event.clientX, event.clientY) || { x: NaN, y: NaN };
    game._quibbix_pointer(kind, event.pointerId, point.x, point.y, performance.now() / 1000);
    afterInput();
    // Inside the tap's handler, where a phone lets a page show its keyboard.
    followEditing();
    event.preventDefault();
  }

  // The scene's key names (a letter, a digit, "space", "return", ...) of
  // the browser's keys; "" for a key no button answers to.
  const namedKeys = {
    " ": "space", Enter: "return", Escape: "escape", Backspace: "backspace", Tab: "tab",
    ArrowLeft: "left", ArrowRight: "right", ArrowUp: "up", ArrowDown: "down",
  };
  function keyName(event) {
    if (namedKeys[event.key]) {
      return namedKeys[event.key];
    }
    return /^[a-zA-Z0-9]$/.test(event.key) ? event.key.toLowerCase() : "";
  }

  function key(event, down) {
    if (!game || ended || event.ctrlKey || event.metaKey || event.altKey) {
      return;
    }
    voices.resume();
    const name = keyName(event);
    if (!name) {
      return;
    }
    const now = performance.now() / 1000;
    game.ccall("quibbix_key", null, ["string", "number", "number", "number"],
      [name, down ? 1 : 0, event.repeat ? 1 : 0, now]);
    afterInput();
    // A typed letter goes on to the text box, whose input event types it.
    const typed = [...event.key].length === 1 && document.activeElement === typing;
    followEditing();
    if (!typed) {
      event.preventDefault();
    }
  }

  // While a field has the keyboard, typing reaches it through a hidden text
  // box, which brings up a phone's keyboard and takes any input method.
  const typing = document.getElementById("typing");
  function followEditing() {
    const editing = !ended && game._quibbix_editing() === 1;
    if (editing && document.activeElement !== typing) {
      typing.value = "";
      typing.focus({ preventScroll: true });
    } else if (!editing && document.activeElement === typing) {
      typing.blur();
    }
  }

  function listen() {
    canvas.addEventListener("pointerdown", (event) => {
      canvas.setPointerCapture(event.pointerId);
      pointer(0, event);
    });
    canvas.addEventListener("pointerup", (event) => pointer(1, event));
    canvas.addEventListener("pointercancel", (event) => pointer(2, event));
    canvas.addEventListener("contextmenu", (event) => event.preventDefault());
    document.addEventListener("keydown", (event) => key(event, true));
    document.addEventListener("keyup", (event) => key(event, false));
    typing.addEventListener("input", () => {
      const text = typing.value;
      typing.value = "";
      if (game && !ended && text) {
        game.ccall("quibbix_type", null, ["string", "number"], [text, performance.now() / 1000]);
        afterInput();
      }
    });
    // A hidden tab is a lost focus, as a phone's app sent to the back.
    document.addEventListener("visibilitychange", () => {
      if (!game || ended) {
        return;
      }
      game._quibbix_focus(document.hidden ? 0 : 1, performance.now() / 1000);
      afterInput();
    });
    window.addEventListener("resize", () => {
      if (game && !ended) {
        draw(false);
      }
    });
  }

  // ---- The test interface (docs/web.md) ----

  function command(line) {
    const reply = JSON.parse(game.ccall("quibbix_command", "string", ["string"], [line]));
    draw(false);
    plan();
    return reply;
  }

  let started;
  const ready = new Promise((resolve, reject) => {
    started = { resolve, reject };
  });

  window.quibbix = {
    ready,
    seed,
    manual,
    step: (frames = 1) => command(`step ${Math.max(1, Math.floor(frames))}`),
    command,
    drawList: () => JSON.parse(game.ccall("quibbix_draw_json", "string", [], [])),
    state: () => command("state").state,
    events: () => command("events").events,
    preferences: () => JSON.parse(game.ccall("quibbix_preferences", "string", [], [])),
    toPage: (x, y) => renderer.toPage(x, y),
    toCanvas: (x, y) => renderer.toCanvas(x, y),
    counts: () => ({ ...counts, partial: renderer.partial }),
    drawWhole: () => draw(true),
    ended: () => ended,
  };

  // ---- Start ----

  const fontsLoaded = Promise.all([
    document.fonts.load(renderer.font(48, false)),
    document.fonts.load(renderer.font(48, true)),
  ]).catch(() => {});
  // A face behind a unicode-range (Latin Extended-A) arrives only when a
  // letter of it is first drawn: draw again with it then.
  document.fonts.addEventListener("loadingdone", () => {
    if (game) {
      draw(true);
    }
  });

  const compiled = window.quibbixWasm;
  // A compile that failed (a server with the wrong type for .wasm) leaves it
  // to the loader's own fetch, which falls back to an array buffer.
  const precompiled = compiled ? compiled.then((module) => module, () => null) : Promise.resolve(null);
  const options = { web, printErr: (line) => console.warn(line) };
  if (compiled) {
    options.instantiateWasm = (imports, receive) => {
      precompiled.then((module) => module
        ? WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module))
        : fallback(imports, receive))
        .catch(failed);
      return {};
    };
  }
  const fallback = (imports, receive) => fetch("quibbix.wasm", { credentials: "same-origin" })
    .then((response) => response.arrayBuffer())
    .then((bytes) => WebAssembly.instantiate(bytes, imports))
    .then((result) => receive(result.instance, result.module));

  createQuibbix(options)
    .then(async (module) => {
      await fontsLoaded;
      game = module;
      if (!game.ccall("quibbix_start", "number", ["number", "number", "string"], [seed, manual ? 1 : 0, server])) {
        throw new Error(game.UTF8ToString(game._quibbix_error()));
      }
      listen();
      draw(true);
      plan();
      started.resolve(window.quibbix);
    })
    .catch(failed);

  function failed(error) {
    console.error(`quibbix: ${error.message || error}`);
    document.getElementById("failed").hidden = false;
    document.getElementById("failed-reason").textContent = String(error.message || error);
    canvas.hidden = true;
    started.reject(error);
  }
})();
