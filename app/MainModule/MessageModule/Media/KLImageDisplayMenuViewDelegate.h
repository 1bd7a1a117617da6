#pragma once
// What the picture pages' bottom menu reports. The download report is optional (the
// default does nothing); the others are the page's to answer.
class KLImageDisplayMenuViewDelegate {
public:
    virtual ~KLImageDisplayMenuViewDelegate() = default;
    virtual void playMenuDidClickSaveBtn() = 0;
    virtual void playMenuDidClickListBtn() = 0;
    virtual void playMenuDidClickMoreBtn() = 0;
    virtual void playMenuDidClickDownloadBtn() {}
};
