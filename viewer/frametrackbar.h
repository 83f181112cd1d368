#pragma once
// The frame track bars of the viewer and the video window: with 40 frames or
// more one step moves frames / ((width - 20) / 3) frames, at least 1, so the
// ticks stay about three pixels apart; fewer frames step one by one.

class QSlider;

// The step of a track bar of width pixels over frames frames; 1 below 40 frames.
int FrameTrackBarStep(int frames, int width);
// Line size, page size and tick frequency of bar after that rule.
void SetFrameTrackBarSteps(QSlider *bar, int frames);
// A left click anywhere on the bar moves the thumb to the clicked frame (and
// goes on as a drag), instead of stepping a page towards it.
void SetJumpByClick(QSlider *bar);
