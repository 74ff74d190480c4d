"use strict";
// Draws the game's draw list (src/web/DrawListExport.h) on a 2D canvas, as
// the desktop's renderer (src/desktop/Renderer.cpp) draws it in a window: the
// 1080 x 1920 canvas fitted to the element with bars in the background's
// darkest shade, rounded rectangles, fills, sliders, input fields and text in
// the two DejaVu faces. It reads the list and never looks at the game.

const QuibbixDraw = (() => {
  const WIDTH = 1080;
  const HEIGHT = 1920;
  const F = {
    kind: 0, x: 1, y: 2, w: 3, h: 4, r: 5, g: 6, b: 7, a: 8, radius: 9, fontSize: 10, align: 11, flags: 12,
    fillAmount: 13, direction: 14, value: 15, trackR: 16, trackG: 17, trackB: 18, trackA: 19, textStart: 20,
    textBytes: 21, size: 22,
  };
  const KIND = { image: 0, text: 1, fill: 2, slider: 3, inputField: 4 };
  const FLAG = { bold: 1, shrinkToFit: 2, focused: 4, disabled: 8, pressed: 16, caretOn: 32 };
  const ALIGN = { left: 0, center: 1, right: 2 };
  const DIRECTION = { leftToRight: 0, rightToLeft: 1, bottomToTop: 2, topToBottom: 3 };
  const PRESSED_SCALE = 0.95;
  const PRESSED_SHADE = 0.8;
  const DISABLED_ALPHA = 0.45;
  const DEFAULT_BAR = [0.055, 0.082, 0.15, 1];
  const FAMILY = "QuibbixDejaVu";
  // DejaVu Sans's vertical metrics (units of its 2048-unit em), rounded to
  // pixels as FreeType rounds them for SDL_ttf on the desktop.
  const ASCENDER = 1901 / 2048;
  const DESCENDER = 483 / 2048;
  const LINE_HEIGHT = 2384 / 2048;

  const decoder = new TextDecoder();

  function metrics(size) {
    const ascent = Math.ceil(size * ASCENDER);
    return { ascent, height: ascent + Math.floor(size * DESCENDER), lineSkip: Math.ceil(size * LINE_HEIGHT) };
  }

  function css(r, g, b, a) {
    const c = (v) => Math.round(Math.min(Math.max(v, 0), 1) * 255);
    return `rgba(${c(r)},${c(g)},${c(b)},${Math.min(Math.max(a, 0), 1)})`;
  }

  // The list as plain objects, one per command, straight from the wasm memory.
  function readList(buffer, header) {
    const view = new Uint32Array(buffer, header, 6);
    const count = view[0];
    const floats = new Float32Array(buffer, view[1], count * F.size);
    const bytes = new Uint8Array(buffer, view[2], view[3]);
    const commands = new Array(count);
    for (let i = 0; i < count; ++i) {
      const f = floats.subarray(i * F.size, (i + 1) * F.size);
      const start = f[F.textStart];
      const flags = f[F.flags];
      commands[i] = {
        kind: f[F.kind], x: f[F.x], y: f[F.y], w: f[F.w], h: f[F.h],
        color: [f[F.r], f[F.g], f[F.b], f[F.a]], radius: f[F.radius], fontSize: f[F.fontSize],
        align: f[F.align], flags, fillAmount: f[F.fillAmount], direction: f[F.direction], value: f[F.value],
        track: [f[F.trackR], f[F.trackG], f[F.trackB], f[F.trackA]],
        text: f[F.textBytes] > 0 ? decoder.decode(bytes.subarray(start, start + f[F.textBytes])) : "",
      };
    }
    return { commands, signature: `${view[5]}:${view[4]}` };
  }

  function overlaps(a, b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
  }

  function contains(a, b) {
    return b.x >= a.x && b.y >= a.y && b.x + b.w <= a.x + a.w && b.y + b.h <= a.y + a.h;
  }

  function unite(a, b) {
    const x = Math.min(a.x, b.x);
    const y = Math.min(a.y, b.y);
    return { x, y, w: Math.max(a.x + a.w, b.x + b.w) - x, h: Math.max(a.y + a.h, b.y + b.h) - y };
  }

  function clipTo(r, width, height) {
    const x = Math.max(r.x, 0);
    const y = Math.max(r.y, 0);
    return { x, y, w: Math.min(r.x + r.w, width) - x, h: Math.min(r.y + r.h, height) - y };
  }

  function isBackground(c) {
    return c.kind === KIND.image && c.color[3] >= 1 && c.radius < 0.5 && c.x <= 0 && c.y <= 0 &&
      c.x + c.w >= WIDTH && c.y + c.h >= HEIGHT;
  }

  // The first opaque image that covers the canvas is the background.
  function barColor(commands) {
    const back = commands.find(isBackground);
    if (!back) {
      return DEFAULT_BAR;
    }
    return [back.color[0] * 0.6, back.color[1] * 0.6, back.color[2] * 0.6, 1];
  }

  class Renderer {
    constructor(canvas) {
      this.canvas = canvas;
      // Desynchronized: a draw goes to the display without a frame of the
      // whole document (style, layout, a commit) behind it, where the
      // browser can; nothing of the page shows over the canvas.
      this.context = canvas.getContext("2d", { alpha: false, desynchronized: true });
      this.box = { scale: 1, x: 0, y: 0, width: 0, height: 0 };
      // Laid-out labels by string, size, face and box: a label is measured
      // again only when one of them changes.
      this.labels = new Map();
      // Draws that drew only some parts of the canvas.
      this.partial = 0;
    }

    // The element's size in device pixels; true when it changed.
    fit() {
      const ratio = window.devicePixelRatio || 1;
      const width = Math.max(1, Math.round(this.canvas.clientWidth * ratio));
      const height = Math.max(1, Math.round(this.canvas.clientHeight * ratio));
      if (width === this.canvas.width && height === this.canvas.height && this.box.width === width) {
        return false;
      }
      this.canvas.width = width;
      this.canvas.height = height;
      const scale = Math.min(width / WIDTH, height / HEIGHT);
      // Whole-pixel offsets keep the canvas's edges and text on the pixel grid.
      this.box = {
        scale, width, height,
        x: Math.floor((width - WIDTH * scale) / 2), y: Math.floor((height - HEIGHT * scale) / 2),
      };
      return true;
    }

    // A point of the page (clientX, clientY) in canvas points; null on the bars.
    toCanvas(clientX, clientY) {
      const rect = this.canvas.getBoundingClientRect();
      const ratioX = this.canvas.width / Math.max(rect.width, 1);
      const ratioY = this.canvas.height / Math.max(rect.height, 1);
      const x = ((clientX - rect.left) * ratioX - this.box.x) / this.box.scale;
      const y = ((clientY - rect.top) * ratioY - this.box.y) / this.box.scale;
      return x >= 0 && y >= 0 && x < WIDTH && y < HEIGHT ? { x, y } : null;
    }

    // A canvas point in page coordinates (CSS pixels from the viewport's corner).
    toPage(x, y) {
      const rect = this.canvas.getBoundingClientRect();
      const ratioX = Math.max(rect.width, 1) / this.canvas.width;
      const ratioY = Math.max(rect.height, 1) / this.canvas.height;
      return { x: rect.left + (this.box.x + x * this.box.scale) * ratioX, y: rect.top + (this.box.y + y * this.box.scale) * ratioY };
    }

    // Draws the list over the last one drawn: only where a command came, went
    // or changed (its place, colour, text or looks) is the canvas drawn
    // again, clipped, with every command over that part, as the desktop
    // does. Where most of it changed, and with `whole`, all of it.
    draw(commands, whole) {
      const g = this.context;
      const box = this.box;
      const bar = barColor(commands);
      const barColour = css(bar[0], bar[1], bar[2], 1);
      const shown = this.resolve(commands);
      let parts = null;
      if (!whole && this.last && this.last.barColour === barColour && this.last.box === box) {
        parts = this.damage(this.last.shown, shown);
      }
      this.last = { shown, barColour, box };
      if (parts && parts.length === 0) {
        return;
      }
      if (parts) {
        ++this.partial;
      }
      const areas = parts || [{ x: 0, y: 0, w: this.canvas.width, h: this.canvas.height }];
      // Whatever slides past the canvas's edge stays off the bars.
      const left = Math.round(box.x);
      const top = Math.round(box.y);
      const right = Math.round(box.x + WIDTH * box.scale);
      const bottom = Math.round(box.y + HEIGHT * box.scale);
      for (const area of areas) {
        g.setTransform(1, 0, 0, 1, 0, 0);
        g.save();
        g.beginPath();
        g.rect(area.x, area.y, area.w, area.h);
        g.clip();
        g.fillStyle = barColour;
        g.fillRect(area.x, area.y, area.w, area.h);
        g.beginPath();
        g.rect(left, top, right - left, bottom - top);
        g.clip();
        for (const d of shown) {
          if (parts && !overlaps(d.bounds.ink, area)) {
            continue;
          }
          this.paint(d);
        }
        g.restore();
      }
      if (this.labels.size > 2000) {
        this.labels.clear();
      }
    }

    // Each command as it is drawn: pressed and disabled looks applied, its
    // look as one string to compare, and the device pixels it may touch.
    resolve(commands) {
      const box = this.box;
      const shown = [];
      // The pressed button shrinks about its own centre, with everything on it.
      let pressedCentre = null;
      // Nothing under an opaque square image over the whole canvas shows
      // (the screen behind the one shown): it is neither drawn nor compared.
      let from = commands.length - 1;
      while (from > 0 && !(isBackground(commands[from]) && !(commands[from].flags & (FLAG.pressed | FLAG.disabled)))) {
        --from;
      }
      for (const c of commands.slice(Math.max(from, 0))) {
        let rect = { x: box.x + c.x * box.scale, y: box.y + c.y * box.scale, w: c.w * box.scale, h: c.h * box.scale };
        let [r, gr, b, a] = c.color;
        let fontScale = box.scale;
        let radiusScale = box.scale;
        const pressed = (c.flags & FLAG.pressed) !== 0;
        if (pressed) {
          if (!pressedCentre) {
            pressedCentre = { x: rect.x + rect.w / 2, y: rect.y + rect.h / 2 };
          }
          const { x: cx, y: cy } = pressedCentre;
          rect = {
            x: cx + (rect.x - cx) * PRESSED_SCALE, y: cy + (rect.y - cy) * PRESSED_SCALE,
            w: rect.w * PRESSED_SCALE, h: rect.h * PRESSED_SCALE,
          };
          fontScale *= PRESSED_SCALE;
          radiusScale *= PRESSED_SCALE;
          r *= PRESSED_SHADE;
          gr *= PRESSED_SHADE;
          b *= PRESSED_SHADE;
        }
        const disabled = (c.flags & FLAG.disabled) !== 0;
        if (disabled) {
          a *= DISABLED_ALPHA;
        }
        if (Math.round(Math.min(Math.max(a, 0), 1) * 255) === 0 && c.kind !== KIND.slider) {
          continue;
        }
        const colour = css(r, gr, b, a);
        const key = [c.kind, rect.x, rect.y, rect.w, rect.h, colour, c.radius * radiusScale, c.fontSize * fontScale,
          c.align, c.flags, c.fillAmount, c.direction, c.value, c.track.join(), disabled, c.text].join("|");
        shown.push({ c, rect, colour, fontScale, radiusScale, disabled, key, bounds: this.bounds(c, rect, fontScale) });
      }
      return shown;
    }

    // Whole device pixels around everything a command may paint: a label's
    // lines past its box, a slider's knob, antialiased edges.
    bounds(c, rect, fontScale) {
      let grow = 2;
      if (c.kind === KIND.text || c.kind === KIND.inputField) {
        grow += Math.ceil(c.fontSize * fontScale);
      } else if (c.kind === KIND.slider) {
        grow += Math.ceil(rect.h);
      }
      let { x, y, w, h } = rect;
      if (c.kind === KIND.text && c.text !== "") {
        const size = Math.round(c.fontSize * fontScale);
        const fit = (c.flags & FLAG.shrinkToFit) !== 0;
        if (size > 0) {
          const laid = this.layout(c.text, size, (c.flags & FLAG.bold) !== 0, fit ? 0 : Math.max(Math.floor(rect.w), 1),
            fit ? Math.max(Math.floor(rect.w), 1) : 0, fit ? Math.max(Math.floor(rect.h), 1) : 0);
          const top = rect.y + (rect.h - laid.height) / 2;
          const lineLeft = Math.min(rect.x, rect.x + (rect.w - laid.width) / 2, rect.x + rect.w - laid.width);
          x = Math.min(x, lineLeft);
          w = Math.max(rect.x + rect.w, lineLeft + laid.width) - x;
          y = Math.min(y, top);
          h = Math.max(rect.y + rect.h, top + laid.height) - y;
        }
      }
      const around = (by) => {
        const left = Math.floor(x) - by;
        const top = Math.floor(y) - by;
        return { x: left, y: top, w: Math.ceil(x + w) + by - left, h: Math.ceil(y + h) + by - top };
      };
      const bounds = around(grow);
      // Where a label's glyphs reach at most, as far as a part cutting
      // through it is concerned: a glyph of DejaVu Sans passes its line box
      // by less than a quarter of the size.
      bounds.ink = c.kind === KIND.text ? around(Math.ceil(c.fontSize * fontScale / 4) + 2) : bounds;
      return bounds;
    }

    // The parts of the canvas to draw again, none when nothing changed; null
    // when most of it did. Commands of the two lists are paired in order:
    // the same ones at both ends, all between them changed.
    damage(before, now) {
      let head = 0;
      while (head < before.length && head < now.length && before[head].key === now[head].key) {
        ++head;
      }
      let beforeEnd = before.length;
      let nowEnd = now.length;
      while (beforeEnd > head && nowEnd > head && before[beforeEnd - 1].key === now[nowEnd - 1].key) {
        --beforeEnd;
        --nowEnd;
      }
      const changed = [];
      for (const [list, from, to] of [[before, head, beforeEnd], [now, head, nowEnd]]) {
        for (let i = from; i < to; ++i) {
          const r = clipTo(list[i].bounds, this.canvas.width, this.canvas.height);
          if (r.w > 0 && r.h > 0) {
            changed.push(r);
          }
        }
      }
      // A part takes in the whole of every curve or label it cuts through:
      // the browser antialiases a clipped path a little differently.
      // Overlapping parts merge, so that no pixel is drawn twice over.
      const curved = now.filter((d) => d.c.kind !== KIND.image || d.c.radius * d.radiusScale >= 0.75)
        .map((d) => clipTo(d.bounds.ink, this.canvas.width, this.canvas.height));
      for (let grown = true; grown;) {
        grown = false;
        for (let i = 0; i < changed.length; ++i) {
          for (const r of curved) {
            if (overlaps(r, changed[i]) && !contains(changed[i], r)) {
              changed[i] = unite(changed[i], r);
              grown = true;
            }
          }
          for (let j = i + 1; j < changed.length; ++j) {
            if (overlaps(changed[i], changed[j])) {
              changed[i] = unite(changed[i], changed[j]);
              changed.splice(j--, 1);
              grown = true;
            }
          }
        }
      }
      const area = changed.reduce((sum, r) => sum + r.w * r.h, 0);
      return area > 0.5 * this.canvas.width * this.canvas.height || changed.length > 6 ? null : changed;
    }

    paint(d) {
      const { c, rect, colour } = d;
      switch (c.kind) {
        case KIND.image:
          this.fillRect(rect, c.radius * d.radiusScale, colour);
          break;
        case KIND.text:
          this.drawText(c, rect, colour, d.fontScale);
          break;
        case KIND.fill:
          this.drawFill(c, rect, colour, this.box.scale);
          break;
        case KIND.slider:
          this.drawSlider(c, rect, colour, d.disabled ? DISABLED_ALPHA : 1);
          break;
        case KIND.inputField:
          this.drawInputField(c, rect, colour, d.fontScale);
          break;
      }
    }

    // Snapped to whole pixels, so that neighbours tile without seams.
    fillRect(rect, radius, colour) {
      if (rect.w <= 0 || rect.h <= 0) {
        return;
      }
      const g = this.context;
      const x0 = Math.round(rect.x);
      const y0 = Math.round(rect.y);
      const x1 = Math.max(Math.round(rect.x + rect.w), x0 + 1);
      const y1 = Math.max(Math.round(rect.y + rect.h), y0 + 1);
      radius = Math.min(radius, rect.w / 2, rect.h / 2);
      const r = Math.min(Math.round(radius), Math.floor((x1 - x0) / 2), Math.floor((y1 - y0) / 2));
      g.fillStyle = colour;
      if (radius < 0.75 || r <= 0) {
        g.fillRect(x0, y0, x1 - x0, y1 - y0);
        return;
      }
      g.beginPath();
      g.moveTo(x0 + r, y0);
      g.arcTo(x1, y0, x1, y1, r);
      g.arcTo(x1, y1, x0, y1, r);
      g.arcTo(x0, y1, x0, y0, r);
      g.arcTo(x0, y0, x1, y0, r);
      g.closePath();
      g.fill();
    }

    font(size, bold) {
      return `${bold ? "bold " : ""}${size}px ${FAMILY}, "DejaVu Sans", sans-serif`;
    }

    // A label's lines and size: wrapped at `wrap` pixels, or (fit) one line
    // set at the largest size up to `size` no wider and no taller than the box.
    layout(text, size, bold, wrap, fitWidth, fitHeight) {
      const key = `${size}|${bold ? 1 : 0}|${wrap}|${fitWidth}|${fitHeight}|${text}`;
      const known = this.labels.get(key);
      if (known) {
        return known;
      }
      const g = this.context;
      const fits = fitWidth > 0 && fitHeight > 0;
      let lines;
      if (fits) {
        // Advances do not scale exactly with the size: shrink by the
        // overshoot, then step down until the line fits.
        while (size > 1) {
          g.font = this.font(size, bold);
          const width = g.measureText(text).width;
          const height = metrics(size).height;
          if (width <= fitWidth && height <= fitHeight) {
            break;
          }
          const ratio = Math.min(fitWidth / Math.max(width, 1), fitHeight / Math.max(height, 1));
          size = Math.min(Math.max(Math.floor(size * ratio), 1), size - 1);
        }
        lines = [text];
      } else {
        g.font = this.font(size, bold);
        lines = [];
        for (const paragraph of text.split("\n")) {
          let line = "";
          for (const word of paragraph.split(" ")) {
            const tried = line === "" ? word : `${line} ${word}`;
            if (wrap > 0 && line !== "" && g.measureText(tried).width > wrap) {
              lines.push(line);
              line = word;
            } else {
              line = tried;
            }
          }
          lines.push(line);
        }
      }
      g.font = this.font(size, bold);
      const m = metrics(size);
      const widths = lines.map((line) => g.measureText(line).width);
      const laid = {
        size, lines, widths, ascent: m.ascent, lineSkip: m.lineSkip,
        width: Math.max(...widths), height: (lines.length - 1) * m.lineSkip + m.height,
      };
      this.labels.set(key, laid);
      return laid;
    }

    drawText(c, rect, colour, fontScale) {
      const size = Math.round(c.fontSize * fontScale);
      if (c.text === "" || size <= 0) {
        return;
      }
      const bold = (c.flags & FLAG.bold) !== 0;
      const fit = (c.flags & FLAG.shrinkToFit) !== 0;
      const laid = this.layout(c.text, size, bold, fit ? 0 : Math.max(Math.floor(rect.w), 1),
        fit ? Math.max(Math.floor(rect.w), 1) : 0, fit ? Math.max(Math.floor(rect.h), 1) : 0);
      const g = this.context;
      g.font = this.font(laid.size, bold);
      g.fillStyle = colour;
      g.textBaseline = "alphabetic";
      const top = Math.round(rect.y + (rect.h - laid.height) / 2);
      laid.lines.forEach((line, i) => {
        let x = rect.x;
        if (c.align === ALIGN.center) {
          x = rect.x + (rect.w - laid.widths[i]) / 2;
        } else if (c.align === ALIGN.right) {
          x = rect.x + rect.w - laid.widths[i];
        }
        g.textAlign = "left";
        g.fillText(line, Math.round(x), top + i * laid.lineSkip + laid.ascent);
      });
    }

    drawFill(c, rect, colour, scale) {
      const amount = Math.min(Math.max(c.fillAmount, 0), 1);
      const part = { ...rect };
      switch (c.direction) {
        case DIRECTION.leftToRight:
          part.w = rect.w * amount;
          break;
        case DIRECTION.rightToLeft:
          part.w = rect.w * amount;
          part.x = rect.x + rect.w - part.w;
          break;
        case DIRECTION.topToBottom:
          part.h = rect.h * amount;
          break;
        case DIRECTION.bottomToTop:
          part.h = rect.h * amount;
          part.y = rect.y + rect.h - part.h;
          break;
      }
      this.fillRect(part, c.radius * scale, colour);
    }

    drawSlider(c, rect, colour, alpha) {
      const value = Math.min(Math.max(c.value, 0), 1);
      const radius = rect.h / 2;
      const [tr, tg, tb, ta] = c.track;
      this.fillRect(rect, radius, css(tr, tg, tb, ta * alpha));
      this.fillRect({ ...rect, w: Math.max(rect.w * value, rect.h) }, radius, colour);
      // The knob: a light disc over the end of the filled part.
      const knob = rect.h * 1.5;
      const kx = rect.x + radius + (rect.w - 2 * radius) * value;
      this.fillRect({ x: kx - knob / 2, y: rect.y + rect.h / 2 - knob / 2, w: knob, h: knob }, knob / 2,
        css(1, 1, 1, alpha));
    }

    drawInputField(c, rect, colour, fontScale) {
      const padding = 0.04 * rect.w;
      const inner = { x: rect.x + padding, y: rect.y, w: Math.max(rect.w - 2 * padding, 1), h: rect.h };
      const size = Math.round(c.fontSize * fontScale);
      const bold = (c.flags & FLAG.bold) !== 0;
      let caretX = inner.x;
      if (c.text !== "" && size > 0) {
        // One line: the field scrolls no further than its own width.
        const laid = this.layout(c.text, size, bold, 0, 0, 0);
        const g = this.context;
        g.font = this.font(size, bold);
        g.fillStyle = colour;
        g.textAlign = "left";
        g.textBaseline = "alphabetic";
        const top = Math.round(inner.y + (inner.h - laid.height) / 2);
        g.fillText(laid.lines[0], Math.round(inner.x), top + laid.ascent);
        caretX = inner.x + laid.widths[0] + 2;
      }
      if ((c.flags & FLAG.focused) !== 0 && (c.flags & FLAG.caretOn) !== 0) {
        const height = size * 1.1;
        const width = Math.max(2, size / 14);
        this.fillRect({ x: caretX, y: inner.y + (inner.h - height) / 2, w: width, h: height }, 0, colour);
      }
    }
  }

  return { Renderer, readList, WIDTH, HEIGHT };
})();
