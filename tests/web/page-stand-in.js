// The page's `web` object (web/page.js) for the C++ tests under node, which
// have no browser: localStorage as a Map that a test can make refuse every
// write, and the other calls counted by name (tests/web/PageStandIn.h).
Module.web = {
  storage: new Map(),
  refuseWrites: false,
  calls: new Map(),
  count(name) {
    this.calls.set(name, (this.calls.get(name) || 0) + 1);
  },
  openAddress() {
    this.count("openAddress");
    return true;
  },
  storageGet(key) {
    return this.storage.has(key) ? this.storage.get(key) : null;
  },
  storageSet(key, value) {
    if (this.refuseWrites) {
      return false;
    }
    this.storage.set(key, value);
    return true;
  },
  storageRemove(key) {
    this.storage.delete(key);
  },
  httpStart() {
    this.count("httpStart");
  },
  httpCancel() {
    this.count("httpCancel");
  },
  audioClip() {
    this.count("audioClip");
  },
  audioPlay() {
    this.count("audioPlay");
  },
  audioSet() {
    this.count("audioSet");
  },
  audioStop() {
    this.count("audioStop");
  },
  copyText() {
    this.count("copyText");
    return true;
  },
};
