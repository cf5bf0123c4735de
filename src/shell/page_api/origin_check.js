// Whether a frame of this origin may call commands: the one decision of the page API's two
// halves, which the build writes into each of them (tools/embed_texts.py).

// The origins whose pages the capability lets call commands, written in by the shell:
// {local: whether our own pages may, remote: [[scheme, host pattern, port], ...]} ('*' in a
// host pattern stands for any run of characters, a port is '' for the scheme's default).
const ORIGINS = @ZEROVO_PAGE_ORIGINS@;
const LOCAL_ORIGIN = 'zerovo://localhost';

function wildcard(pattern, text) {
  let p = 0;
  let t = 0;
  let starP = -1;
  let starT = 0;
  while (t < text.length) {
    if (p < pattern.length && pattern[p] === '*') {
      starP = p++;
      starT = t;
    } else if (p < pattern.length && pattern[p] === text[t]) {
      p++;
      t++;
    } else if (starP >= 0) {
      p = starP + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (p < pattern.length && pattern[p] === '*') {
    p++;
  }
  return p === pattern.length;
}

// The same decision as the app's access check by origin: our own scheme's pages, or a remote
// origin that one of the capability's URL patterns matches. Sandboxed frames (origin "null")
// and frames of other origins get no page API.
function originAllowed(origin) {
  if (origin === LOCAL_ORIGIN) {
    return ORIGINS.local === true;
  }
  const parts = /^([a-z][a-z0-9+.-]*):\/\/([a-z0-9.-]+)(?::([0-9]+))?$/.exec(origin);
  if (!parts) {
    return false;
  }
  const port = parts[3] === undefined ? '' : parts[3];
  return ORIGINS.remote.some((allowed) => allowed[0] === parts[1] &&
                                          wildcard(allowed[1], parts[2]) && allowed[2] === port);
}
