#pragma once

#include "ui/GraphicsResource.h"

/** Korvo Pro's sprite-sheet table, ended by a row with a null key. */
const GraphicsResource::SpriteSheetRow* getKorvoProSpriteSheets();
