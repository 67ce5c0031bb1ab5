#pragma once
// Names of the main UI atlas's pictures that more than one panel shows: the narration's play
// and pause buttons and the language button's two faces.
namespace ui_sprites {
inline constexpr const char* kPlaySprite = "播放按钮@3x";
inline constexpr const char* kPauseSprite = "暂停按钮@3x";
inline constexpr const char* kChineseSprite = "中文@3x";
inline constexpr const char* kEnglishSprite = "英文@3x";
}  // namespace ui_sprites
