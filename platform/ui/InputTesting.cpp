/*
 * Resets the shared keyboard and edit menu for tests, clears the general pasteboard and the image
 * cache's memory, and forgets failed image URLs.
 */
#include "ui/InputTesting.h"

#include "ui/EditMenu.h"
#include "ui/ImageCache.h"
#include "ui/ImageDownloader.h"
#include "ui/Keyboard.h"
#include "ui/Pasteboard.h"

namespace ui {

void resetInputForTesting() {
    Keyboard::shared().resetForTesting();
    EditMenu::shared().resetForTesting();
    Pasteboard::general().clear();
    ImageCache::shared().clearMemory();
    ImageLoader::shared().forgetFailedURLs();
}

}  // namespace ui
