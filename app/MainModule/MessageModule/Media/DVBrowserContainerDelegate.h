#pragma once
// The type of the context value `operateDelegate` that the opener of the media browser may
// hand down to the browser and its pages. It asks nothing: nothing in the browser sends it
// a message; the value is only passed on.
class DVBrowserContainerDelegate {
public:
    virtual ~DVBrowserContainerDelegate() = default;
};
