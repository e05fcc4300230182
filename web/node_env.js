// The runner under node sees the real environment (NO_COLOR and the like), as the native one does.
Module.preRun = Module.preRun || [];
Module.preRun.push(() => Object.assign(ENV, process.env));
