// The process-wide tooltip label shown above a hovered app icon.
#pragma once

#include <windows.h>

#include <d2d1.h>

#include <cstdint>
#include <string>

#include "dock/visibility.h"

void setTooltipOpacity(int32_t percent);
// Shows or moves the label; an empty text hides it.
void tooltipShowAt(HWND owner, const std::wstring& text, const RECT& anchor);
void tooltipHide();
bool tooltipIsVisible();
// The label last shown.
const std::wstring& tooltipText();
HWND tooltipWindow();
// The label's render target, once it was drawn.
ID2D1RenderTarget* tooltipRenderTarget();

// Pure parts, for tests.
uint8_t tooltipTargetAlpha(int32_t percent);
// Label position for a label of width x height above (or below) the anchor.
IntPoint tooltipPosition(const IntRect& anchor, int width, int height, int gap, const IntRect& workArea);
// One fade-in tick: 30 toward the target.
uint8_t tooltipFadeStep(uint8_t current, uint8_t target);
