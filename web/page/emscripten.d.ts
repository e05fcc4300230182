// What the page uses of emscripten's program (index.js, a classic script: its functions and
// heap views are the window's globals) and the Module object the page hands it.

interface FSStream {
  path: string;
  flags: number;
}

interface EmscriptenFS {
  mkdir(path: string): void;
  readdir(path: string): string[];
  readFile(path: string): Uint8Array;
  writeFile(path: string, data: Uint8Array | string): void;
  rename(from: string, to: string): void;
  close(stream: FSStream): void;
  unlink(path: string): void;
}

declare var FS: EmscriptenFS;
declare var HEAPU8: Uint8Array;
declare var HEAPF64: Float64Array;
declare function stringToUTF8(text: string, pointer: number, maxBytes: number): void;
declare function ccall(name: string, returns: string, types: string[], args: unknown[]): unknown;
declare function addRunDependency(id: string): void;
declare function removeRunDependency(id: string): void;

// The object emscripten's program reads its settings from and the game's side calls the page
// through (Module.brik, Module.brikHall, Module.brikReplay in src/frontend/web).
interface BrikModule {
  preRun: (() => void)[];
  arguments: string[];
  canvas?: HTMLCanvasElement;
  print?: (text: string) => void;
  printErr?: (text: string) => void;
  setStatus?: (text: string) => void;
  onAbort?: (what: unknown) => void;
  brik?: object;
  brikHall?: object;
  brikReplay?: object;
  brikChallenge?: object;
  onRuntimeInitialized?: () => void;
}

interface Window {
  Module: BrikModule;
}
