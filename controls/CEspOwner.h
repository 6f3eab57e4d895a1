#pragma once

// What the spectrum display asks of the view that owns it (the analysis window's spectrum view):
// each operation rewrites the shared spectrum or contour file and announces the change, which
// reaches the display again through its owner.
class CEspOwner {
public:
    virtual ~CEspOwner() = default;

    virtual void ScaleOverlay(double factor) = 0;  // every contour channel of every mode x factor
    virtual bool CheckOverlayModes() = 0;          // spectrum and contour modes have equal conditions
    virtual void SubtractOverlay() = 0;
    virtual void AddOverlay() = 0;
    virtual void AttachOverlay() = 0;
    virtual void DeleteMode(int mode) = 0;
};
