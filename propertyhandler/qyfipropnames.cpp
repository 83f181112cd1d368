#include "propertyhandler/qyfipropnames.h"

const std::array<std::u16string_view, QYFIPropCount> QYFIPropNames = {
    u"Tavrin.Orlix.CreatedBy", // 0 Created by
    u"Tavrin.Orlix.CreatedOn", // 1 Created on
    u"Tavrin.Orlix.ImagingTrigger", // 2 Imaging Trigger
    u"Tavrin.Orlix.FrameBitDepth", // 3 Frame bit depth
    u"Tavrin.Orlix.AnalogResolution", // 4 Analog resolution
    u"Tavrin.Orlix.FrameCount", // 5 Frame Count
    u"Tavrin.Orlix.ScanMode", // 6 Scan Mode
    u"Tavrin.Orlix.XFrameOffset", // 7 X Frame Offset
    u"Tavrin.Orlix.YFrameOffset", // 8 Y Frame Offset
    u"Tavrin.Orlix.FrameWidth", // 9 Frame Width
    u"Tavrin.Orlix.FrameHeight", // 10 Frame Height
    u"Tavrin.Orlix.Magnification", // 11 Magnification
    u"Tavrin.Orlix.Rotation", // 12 Rotation
    u"Tavrin.Orlix.PixelClock", // 13 Pixel Clock
    u"Tavrin.Orlix.FrameDuration", // 14 Frame Duration (s)
    u"Tavrin.Orlix.FrameInterval", // 15 Frame Interval (ms)
    u"Tavrin.Orlix.SymmmetricYScan", // 16 Symmmetric Y Scan
    u"Tavrin.Orlix.Objective", // 17 Objective
    u"Tavrin.Orlix.MicronsPerPixel", // 18 Microns per Pixel
    u"Tavrin.Orlix.AxialResolution", // 19 Axial Resolution
    u"Tavrin.Orlix.PointsInRegion", // 20 Points in Region
    u"Tavrin.Orlix.XPosition", // 21 X Position
    u"Tavrin.Orlix.YPosition", // 22 Y Position
    u"Tavrin.Orlix.ZPosition", // 23 Z Position
    u"Tavrin.Orlix.VideoImageCount", // 24 Video Image Count
    u"Tavrin.Orlix.LineScanX1", // 25 Line scan X1
    u"Tavrin.Orlix.LineScanX2", // 26 Line scan X2
    u"Tavrin.Orlix.LineScanY1", // 27 Line scan Y1
    u"Tavrin.Orlix.LineScanY2", // 28 Line scan Y2
    u"Tavrin.Orlix.AnalogAcquisitionFrequency", // 29 Analog Acquisition Frequency (Hz)
    u"Tavrin.Orlix.ADStimEnabled", // 30 Analog/Digital Stimulation Enabled
    u"Tavrin.Orlix.ADStimFileName", // 31 Analog/Digital Stimulation File Name
    u"Tavrin.Orlix.SectionCount", // 32 Section Count
    u"Tavrin.Orlix.ZInterval", // 33 z- Interval
    u"Tavrin.Orlix.AveragingCount", // 34 Averaging Count
    u"Tavrin.Orlix.InitialIntensity", // 35 Initial Intensity
    u"Tavrin.Orlix.FinalIntensity", // 36 Final Intensity
    u"Tavrin.Orlix.FromZPosition", // 37 From Z- position
    u"Tavrin.Orlix.IntensityControl", // 38 Intensity Control
    u"Tavrin.Orlix.FSSectionCount", // 39 Fast Stack Section Count
    u"Tavrin.Orlix.FSZInterval", // 40 Fast Stack z- Interval
    u"Tavrin.Orlix.FSRepeatCount", // 41 Fast Stack Repeat Count
    u"Tavrin.Orlix.FSInitialIntensity", // 42 Fast Stack Initial Intensity
    u"Tavrin.Orlix.FSFinalIntensity", // 43 Fast Stack Final Intensity
    u"Tavrin.Orlix.FSFromZPosition", // 44 Fast Stack From Z- position
    u"Tavrin.Orlix.FSIntensityControl", // 45 Fast Stack Intensity Control
    u"Tavrin.Orlix.ScanningCh1Name", // 46 Scanning Ch 0 Name
    u"Tavrin.Orlix.ScanningCh1InputRange", // 47 Scanning Ch 0 Input Range
    u"Tavrin.Orlix.ScanningCh2Name", // 48 Scanning Ch 1 Name
    u"Tavrin.Orlix.ScanningCh2InputRange", // 49 Scanning Ch 1 Input Range
    u"Tavrin.Orlix.ScanningCh3Name", // 50 Scanning Ch 2 Name
    u"Tavrin.Orlix.ScanningCh3InputRange", // 51 Scanning Ch 2 Input Range
    u"Tavrin.Orlix.ScanningCh4Name", // 52 Scanning Ch 3 Name
    u"Tavrin.Orlix.ScanningCh4InputRange", // 53 Scanning Ch 3 Input Range
    u"Tavrin.Orlix.AnalogCh1Name", // 54 Analog Ch 0 Name
    u"Tavrin.Orlix.AnalogCh1InputRange", // 55 Analog Ch 0 Input Range
    u"Tavrin.Orlix.AnalogCh2Name", // 56 Analog Ch 1 Name
    u"Tavrin.Orlix.AnalogCh2InputRange", // 57 Analog Ch 1 Input Range
    u"Tavrin.Orlix.AnalogCh3Name", // 58 Analog Ch 2 Name
    u"Tavrin.Orlix.AnalogCh3InputRange", // 59 Analog Ch 2 Input Range
    u"Tavrin.Orlix.AnalogCh4Name", // 60 Analog Ch 3 Name
    u"Tavrin.Orlix.AnalogCh4InputRange", // 61 Analog Ch 3 Input Range
    u"Tavrin.Orlix.AnalogCh5Name", // 62 Analog Ch 4 Name
    u"Tavrin.Orlix.AnalogCh5InputRange", // 63 Analog Ch 4 Input Range
    u"Tavrin.Orlix.AnalogCh6Name", // 64 Analog Ch 5 Name
    u"Tavrin.Orlix.AnalogCh6InputRange", // 65 Analog Ch 5 Input Range
    u"Tavrin.Orlix.AnalogCh7Name", // 66 Analog Ch 6 Name
    u"Tavrin.Orlix.AnalogCh7InputRange", // 67 Analog Ch 6 Input Range
    u"Tavrin.Orlix.AnalogCh8Name", // 68 Analog Ch 7 Name
    u"Tavrin.Orlix.AnalogCh8InputRange", // 69 Analog Ch 7 Input Range
    u"Tavrin.Orlix.XZSpan", // 70 XZ Span
    u"Tavrin.Orlix.XZIntensityControl", // 71 XZ Intensity Control
    u"Tavrin.Orlix.XZInitialIntensity", // 72 XZ Initial Intensity
    u"Tavrin.Orlix.XZFinalIntensity", // 73 XZ Final Intensity
    u"Tavrin.Orlix.Stimulation", // 74 Stimulation
    u"Tavrin.Orlix.Timebase", // 75 Timebase
    u"Tavrin.Orlix.PhotostimulationEnabled", // 76 Photostimulation Enabled
    u"Tavrin.Orlix.PhotostimSweepDuration", // 77 Photostim sweep duration
    u"Tavrin.Orlix.PhotostimFrameDelay", // 78 Photostim frame delay
    u"Tavrin.Orlix.Comments", // 79 Comments
    u"Tavrin.Orlix.BehaviorVideoEnabled", // 80 Behavior Video Enabled
    u"Tavrin.Orlix.LaserIntensity", // 81 Laser Intensity
    u"Tavrin.Orlix.Ablation", // 82 Ablation
    u"Tavrin.Orlix.Age", // 83 Age
    u"Tavrin.Orlix.AnimalID", // 84 Animal ID
    u"Tavrin.Orlix.AnimalType", // 85 Animal Type
    u"Tavrin.Orlix.Anesthetics", // 86 Anesthetics
    u"Tavrin.Orlix.Agonist", // 87 Agonist
    u"Tavrin.Orlix.Antagonist", // 88 Antagonist
    u"Tavrin.Orlix.Cell", // 89 Cell
    u"Tavrin.Orlix.Control", // 90 Control
    u"Tavrin.Orlix.ElectrodeResistance", // 91 Electrode Resistance (MOhm)
    u"Tavrin.Orlix.Experiment", // 92 Experiment
    u"Tavrin.Orlix.Fluorophore", // 93 Fluorophore
    u"Tavrin.Orlix.MembraneCapacitance", // 94 Membrane Capacitance (pF)
    u"Tavrin.Orlix.MembranePotential", // 95 Membrane Potential (mV)
    u"Tavrin.Orlix.MembraneResistance", // 96 Membrane Resistance (MOhm)
    u"Tavrin.Orlix.Pressure", // 97 Pressure
    u"Tavrin.Orlix.Sample", // 98 Sample
    u"Tavrin.Orlix.Subject", // 99 Subject
    u"Tavrin.Orlix.Test", // 100 Test
    u"Tavrin.Orlix.Temperature", // 101 Temperature
    u"Tavrin.Orlix.LaserWavelength", // 102 Laser Wavelength (nm)
    u"Tavrin.Orlix.Tag1", // 103 Tag 1
    u"Tavrin.Orlix.Tag2", // 104 Tag 2
    u"Tavrin.Orlix.Tag3", // 105 Tag 3
    u"Tavrin.Orlix.Tag4", // 106 Tag 4
    u"Tavrin.Orlix.Tag5", // 107 Tag 5
    u"Tavrin.Orlix.Tag6", // 108 Tag 6
    u"Tavrin.Orlix.Tag7", // 109 Tag 7
    u"Tavrin.Orlix.Tag8", // 110 Tag 8
    u"Tavrin.Orlix.Tag9", // 111 Tag 9
    u"Tavrin.Orlix.Tag10", // 112 Tag 10
    u"Tavrin.Orlix.Tag11", // 113 Tag 11
    u"Tavrin.Orlix.Tag12", // 114 Tag 12
    u"Tavrin.Orlix.Tag13", // 115 Tag 13
    u"Tavrin.Orlix.Tag14", // 116 Tag 14
    u"Tavrin.Orlix.Tag15", // 117 Tag 15
    u"Tavrin.Orlix.Tag16", // 118 Tag 16
    u"Tavrin.Orlix.Tag17", // 119 Tag 17
    u"Tavrin.Orlix.Tag18", // 120 Tag 18
    u"Tavrin.Orlix.Tag19", // 121 Tag 19
    u"Tavrin.Orlix.Tag20", // 122 Tag 20
};
