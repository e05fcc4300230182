// The page's formatting: the width of the game's C++ (.clang-format), single quotes.
export default {
  printWidth: 120,
  singleQuote: true,
};
