// What the parts of the browser front-end share (host side and main). Nothing outside the web_
// files includes this header.
#pragma once

#include <string>

namespace webhost {

// The packaged data folder and the player's folder (the browser's storage, mounted by the page).
inline constexpr const char* kDataDir = "/data";
inline constexpr const char* kPlayerDir = "/player";

// Before the game starts: the player's files locked across tabs, the paced loop's lead.
void Start();

// Earlier releases copied the packaged data into the player's folder, where the copies would now
// hide a new release's data: drops them, keeping whatever the player changed of the files the
// game writes (keys, scores, zone sets).
void DropOldDataCopies();

// The text screen as HTML (colours as classes "f0".."f15" and "b0".."b7"), blank rows and
// trailing blanks dropped.
std::string TextScreenHtml();

// The program ended: the page shows the text screen (or the status) and saves the player's files.
void Finish(int status);

} // namespace webhost
