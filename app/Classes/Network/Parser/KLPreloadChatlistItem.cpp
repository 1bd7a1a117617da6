#include "KLPreloadChatlistItem.h"
