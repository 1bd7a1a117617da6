#pragma once
// One layout model for the chat's text: the content, quoted-reply and translation labels
// of the bubbles are made here, and the size cache measures a text in a label made here
// too. What a cell changes per message afterwards (text colour, link colours, alignment,
// the faces' fallback y) never moves a line break, so a row is exactly as tall as the
// text its bubble draws.
#include <memory>
#include <string>

#include "MLEmojiLabel.h"

// The system font of the chat's text, in points.
inline constexpr double kDVMessageTextFontSize = 16;

// A label with the shared settings: the system font of `fontSize`, any number of lines,
// wrapped at characters, faces shown and web, e-mail and phone links made (no @-mentions
// or #topics#), the emoji label's drawing and tap hooks on, the long press left to the
// bubble, faces at y 4 when their own y is negative, pressed links boxed 3 points taller.
std::shared_ptr<MLEmojiLabel> DVMakeMessageTextLabel(double fontSize = kDVMessageTextFontSize);

// The most of a text a bubble lays out, in characters: some forty lines of the bubble, more
// than a screen holds. A longer text shows its start and "…"; the whole text is laid out
// only where a page shows all of it (the full-screen text review). A word with no break
// opportunity wraps at characters, so the bubble's lines are those of at most this much text.
inline constexpr size_t kDVBubbleTextMaxCharacters = 1000;

// What a bubble shows of `text`: the text itself, or its first kDVBubbleTextMaxCharacters
// characters (cut at a whole character) and "…". Every bubble label and every measure of one
// goes through it, so a row is as tall as what its bubble draws.
std::string DVBubbleText(const std::string& text);

// The size of DVBubbleText(text) in such a label wrapped to `maxWidth` (+1 point in height,
// as the label sizes itself); zero for an empty text.
gfx::Size DVMeasureMessageText(const std::string& text, double maxWidth, double fontSize = kDVMessageTextFontSize);
