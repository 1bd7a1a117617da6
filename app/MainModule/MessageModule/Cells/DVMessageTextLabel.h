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

// A label with the shared settings: the system font of `fontSize`, at most
// kDVBubbleTextMaxLines lines, wrapped at characters and the last line cut with "…" when the
// text goes on, faces shown and web, e-mail and phone links made (no @-mentions or #topics#),
// the emoji label's drawing and tap hooks on, the long press left to the bubble, faces at y 4
// when their own y is negative, pressed links boxed 3 points taller.
std::shared_ptr<MLEmojiLabel> DVMakeMessageTextLabel(double fontSize = kDVMessageTextFontSize);

// What a bubble can show. Lines: a bubble is never taller than the chat's screen (26 lines of
// the text's 23-point pitch, with the row's and the bubble's insets, fit the 640 points
// between the bars of an 812-point screen); a text that needs more ends the last line with
// "…". Only the shown lines are laid out, so a long text costs what those lines cost (a word
// of one letter repeated breaks anywhere, some seventeen letters a line). Characters: a bubble
// takes at most kDVBubbleTextMaxCharacters of a text (about what its lines hold of ordinary
// text), which bounds what link detection and the size cache's keys see. The whole text is
// laid out only where a page shows all of it (the full-screen text review).
inline constexpr int kDVBubbleTextMaxLines = 26;
inline constexpr size_t kDVBubbleTextMaxCharacters = 1000;

// What a bubble shows of `text`: the text itself, or its first kDVBubbleTextMaxCharacters
// characters (cut at a whole character) and "…". Every bubble label and every measure of one
// goes through it, so a row is as tall as what its bubble draws.
std::string DVBubbleText(const std::string& text);

// The size of DVBubbleText(text) in such a label wrapped to `maxWidth` (+1 point in height,
// as the label sizes itself); zero for an empty text.
gfx::Size DVMeasureMessageText(const std::string& text, double maxWidth, double fontSize = kDVMessageTextFontSize);
