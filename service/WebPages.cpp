/*
 * Builds and serves self-contained HTML pages in three languages. Each language holds an H5 set
 * and an embedded set of sections. page() writes every section of one set into a single document,
 * with a script that shows the one the address hash names. serveWebPage picks the set by path and
 * the language by webPageLanguage, and builds the page again on each request.
 */
#include "service/WebPages.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <vector>

namespace svc {

namespace {

// The two paths isWebPagePath accepts; serveWebPage builds the H5 set for any path that is not the
// embedded one.
constexpr const char* kH5Path = "/mobile/H5/index.html";
constexpr const char* kEmbeddedPath = "/mobile/embedded/index.html";

// The route becomes the section's HTML id and must match the script's [a-z_]+ pattern, or that
// section can never be shown.
struct Section {
    const char* route;  // the part after "#/pages/other/"
    const char* title;
    const char* body;   // HTML
};

// page() shows missing for any unmatched route, in the H5 set as well as the embedded one.
struct Language {
    const char* tag;
    std::vector<Section> h5;
    std::vector<Section> embedded;
    const char* missing;  // an embedded route this service has no page for
};

// The texts are the service's own: what it does, and what it does with an interpreter's data.
const std::vector<Language>& languages() {
    // A function-local static, built once on first use with thread-safe initialisation; "zh" comes
    // first, which is what language() falls back to.
    static const std::vector<Language> all = {
        {"zh",
         {
             {"agreement", "Vesparin用户协议",
              "<p>欢迎使用Vesparin。Vesparin为译员提供远程口译服务：接单、语音和视频通话翻译，以及与客户的文字沟通。</p>"
              "<h2>一、账号</h2><p>您用手机号和短信验证码登录。账号只供您本人使用，请勿转借他人；发现账号被他人使用时，请立即联系我们。</p>"
              "<h2>二、服务内容</h2><p>开启接单后，客户的通话请求会推送给您。接听后，您按客户的需要进行中文、英文和泰文之间的口译。通话按分钟计费，您的收入以订单记录为准。</p>"
              "<h2>三、译员的义务</h2><p>请如实翻译，不增删、不歪曲原意；对通话和聊天中获知的客户信息保密，不得录音、截屏或转给第三方。</p>"
              "<h2>四、服务的变更与中止</h2><p>我们可能调整服务内容并提前通知您。违反本协议时，我们可以暂停或终止您的账号。</p>"
              "<h2>五、其他</h2><p>您的个人信息如何被处理，请见《隐私政策》。对本协议有疑问，请通过“我的-帮助中心”联系我们。</p>"},
             {"privacy", "隐私政策",
              "<p>本政策说明Vesparin在您作为译员使用服务时收集哪些信息、为什么收集、如何保存以及您拥有的权利。</p>"
              "<h2>一、我们收集的信息</h2><ul><li>账号信息：手机号、昵称、头像、您提供的语言能力与资质；</li>"
              "<li>服务记录：接单状态、订单、通话的时间与时长、评价；</li>"
              "<li>沟通内容：与客户的文字、图片和语音消息，用于送达和在您的设备上显示；</li>"
              "<li>设备信息：系统版本、应用版本和推送标识，用于通知您来电和新消息。</li></ul>"
              "<h2>二、我们不做的事</h2><p>我们不录制您的通话内容，不出售您的个人信息，也不把它用于广告。</p>"
              "<h2>三、保存与安全</h2><p>信息加密传输并保存在服务器上，只在提供服务和结算所需的期限内保留。聊天记录同时保存在您的设备上，卸载应用即删除。</p>"
              "<h2>四、您的权利</h2><p>您可以查看和更正个人资料，关闭通知，或申请注销账号。注销后，您的个人信息将在法定期限后删除。</p>"},
             {"log_off", "注销账号",
              "<p>注销后，您将无法再登录此账号，也无法找回其中的资料。</p>"
              "<h2>注销前请确认</h2><ul><li>没有进行中的订单或通话；</li><li>收入已全部结算；</li><li>已保存需要的聊天记录。</li></ul>"
              "<h2>注销后我们会</h2><p>停止向您推送订单，删除您的资料、头像和聊天记录；订单和结算记录按法律要求保存期满后删除。</p>"
              "<p>如需注销，请联系客服，我们会在核实身份后的7个工作日内处理。</p>"},
         },
         {
             {"recommend", "推荐给朋友",
              "<p>认识会中文、英文或泰文的译员朋友？把Vesparin推荐给他们，一起为客户提供即时的口译服务。</p>"
              "<p>朋友用手机号注册并通过资质审核后即可接单。我们只会用您分享的邀请信息识别推荐关系，不会读取您的通讯录。</p>"},
         },
         "此页面在本地服务中暂未提供。"},
        {"en",
         {
             {"agreement", "Vesparin User Agreement",
              "<p>Welcome to Vesparin. Vesparin lets interpreters provide remote interpretation: taking orders, interpreting in audio and video calls, and chatting with customers.</p>"
              "<h2>1. Your account</h2><p>You sign in with your mobile number and a one-time SMS code. The account is for you alone; tell us at once if someone else uses it.</p>"
              "<h2>2. The service</h2><p>While order-taking is on, customers' call requests are sent to you. Once you answer, you interpret between Chinese, English and Thai as the customer needs. Calls are charged by the minute; your earnings follow the order records.</p>"
              "<h2>3. Your duties as an interpreter</h2><p>Interpret faithfully, adding or leaving out nothing. Keep what you learn about customers in calls and chats confidential: do not record, screenshot or pass it on.</p>"
              "<h2>4. Changes and suspension</h2><p>We may change the service and will tell you in advance. We may suspend or close an account that breaks this agreement.</p>"
              "<h2>5. Other terms</h2><p>How your personal information is handled is set out in the Privacy Policy. For questions, contact us through Mine &gt; Help Center.</p>"},
             {"privacy", "Privacy Policy",
              "<p>This policy explains what Vesparin collects while you work as an interpreter, why, how it is kept and what rights you have.</p>"
              "<h2>1. What we collect</h2><ul><li>Account: mobile number, nickname, photo, the languages and qualifications you give us;</li>"
              "<li>Service records: order-taking status, orders, time and length of calls, ratings;</li>"
              "<li>Messages: texts, pictures and voice messages with customers, to deliver them and show them on your device;</li>"
              "<li>Device: system and app version and push token, to tell you about calls and messages.</li></ul>"
              "<h2>2. What we do not do</h2><p>We do not record your calls, sell your personal information or use it for advertising.</p>"
              "<h2>3. Storage and security</h2><p>Data travels encrypted and is kept on our servers only as long as the service and payments need it. Chat history is also stored on your device and removed with the app.</p>"
              "<h2>4. Your rights</h2><p>You can view and correct your profile, turn notifications off, or ask to close your account. After that your personal information is deleted once the legal retention period ends.</p>"},
             {"log_off", "Close Account",
              "<p>Once your account is closed you cannot sign in to it again or get its data back.</p>"
              "<h2>Before you close it</h2><ul><li>No order or call is in progress;</li><li>All earnings are settled;</li><li>You have saved the chats you need.</li></ul>"
              "<h2>What we do then</h2><p>We stop sending you orders and delete your profile, photo and chat history; order and payment records are deleted when the period the law requires ends.</p>"
              "<p>To close your account, contact customer service; we handle it within 7 working days after checking it is you.</p>"},
         },
         {
             {"recommend", "Recommend to a Friend",
              "<p>Know interpreters of Chinese, English or Thai? Recommend Vesparin to them and serve customers together.</p>"
              "<p>Friends can take orders once they sign up with their mobile number and their qualifications are approved. We use the invitation you share only to link the recommendation; we never read your contacts.</p>"},
         },
         "This page is not available in the local service."},
        {"th",
         {
             {"agreement", "ข้อตกลงผู้ใช้ Vesparin",
              "<p>ยินดีต้อนรับสู่ Vesparin แอปนี้ให้ล่ามบริการล่ามทางไกล ได้แก่ การรับงาน การแปลในสายเสียงและวิดีโอ และการแชทกับลูกค้า</p>"
              "<h2>1. บัญชีของคุณ</h2><p>คุณเข้าสู่ระบบด้วยหมายเลขโทรศัพท์และรหัส SMS แบบใช้ครั้งเดียว บัญชีนี้ใช้ได้เฉพาะคุณ หากพบว่าผู้อื่นใช้บัญชี โปรดแจ้งเราทันที</p>"
              "<h2>2. บริการ</h2><p>เมื่อเปิดรับงาน คำขอโทรจากลูกค้าจะส่งถึงคุณ เมื่อรับสายแล้ว คุณแปลระหว่างภาษาจีน อังกฤษ และไทยตามที่ลูกค้าต้องการ ค่าบริการคิดเป็นนาที รายได้ของคุณเป็นไปตามบันทึกคำสั่งงาน</p>"
              "<h2>3. หน้าที่ของล่าม</h2><p>แปลอย่างถูกต้อง ไม่เพิ่มหรือตัดความหมาย เก็บข้อมูลของลูกค้าที่ได้รับจากการโทรและแชทเป็นความลับ ห้ามบันทึก จับภาพหน้าจอ หรือส่งต่อ</p>"
              "<h2>4. การเปลี่ยนแปลงและการระงับ</h2><p>เราอาจปรับบริการโดยแจ้งให้ทราบล่วงหน้า และอาจระงับหรือปิดบัญชีที่ละเมิดข้อตกลงนี้</p>"
              "<h2>5. อื่น ๆ</h2><p>การจัดการข้อมูลส่วนบุคคลของคุณเป็นไปตามนโยบายความเป็นส่วนตัว หากมีคำถาม ติดต่อเราได้ที่ ของฉัน &gt; ศูนย์ช่วยเหลือ</p>"},
             {"privacy", "นโยบายความเป็นส่วนตัว",
              "<p>นโยบายนี้อธิบายว่า Vesparin เก็บข้อมูลอะไรขณะที่คุณทำงานเป็นล่าม เก็บเพราะอะไร เก็บอย่างไร และคุณมีสิทธิ์อะไรบ้าง</p>"
              "<h2>1. ข้อมูลที่เราเก็บ</h2><ul><li>บัญชี: หมายเลขโทรศัพท์ ชื่อเล่น รูปโปรไฟล์ ภาษาและคุณสมบัติที่คุณให้ไว้</li>"
              "<li>บันทึกการให้บริการ: สถานะการรับงาน คำสั่งงาน เวลาและความยาวของการโทร คะแนน</li>"
              "<li>ข้อความ: ข้อความ รูปภาพ และข้อความเสียงกับลูกค้า เพื่อส่งและแสดงบนอุปกรณ์ของคุณ</li>"
              "<li>อุปกรณ์: เวอร์ชันระบบ เวอร์ชันแอป และโทเค็นการแจ้งเตือน เพื่อแจ้งสายเข้าและข้อความใหม่</li></ul>"
              "<h2>2. สิ่งที่เราไม่ทำ</h2><p>เราไม่บันทึกเนื้อหาการโทร ไม่ขายข้อมูลส่วนบุคคลของคุณ และไม่นำไปใช้โฆษณา</p>"
              "<h2>3. การจัดเก็บและความปลอดภัย</h2><p>ข้อมูลถูกเข้ารหัสระหว่างส่ง และเก็บบนเซิร์ฟเวอร์เท่าที่จำเป็นต่อบริการและการชำระเงิน ประวัติแชทเก็บบนอุปกรณ์ของคุณด้วย และจะถูกลบเมื่อถอนการติดตั้งแอป</p>"
              "<h2>4. สิทธิ์ของคุณ</h2><p>คุณดูและแก้ไขโปรไฟล์ ปิดการแจ้งเตือน หรือขอปิดบัญชีได้ หลังปิดบัญชี ข้อมูลส่วนบุคคลจะถูกลบเมื่อพ้นระยะเวลาที่กฎหมายกำหนด</p>"},
             {"log_off", "ปิดบัญชี",
              "<p>เมื่อปิดบัญชีแล้ว คุณจะเข้าสู่ระบบบัญชีนี้ไม่ได้อีก และกู้คืนข้อมูลไม่ได้</p>"
              "<h2>ก่อนปิดบัญชี โปรดตรวจสอบว่า</h2><ul><li>ไม่มีคำสั่งงานหรือการโทรที่ค้างอยู่</li><li>รายได้ชำระครบแล้ว</li><li>บันทึกแชทที่ต้องการไว้แล้ว</li></ul>"
              "<h2>หลังจากนั้นเราจะ</h2><p>หยุดส่งงานให้คุณ ลบโปรไฟล์ รูปภาพ และประวัติแชท ส่วนบันทึกคำสั่งงานและการชำระเงินจะถูกลบเมื่อพ้นระยะเวลาที่กฎหมายกำหนด</p>"
              "<p>หากต้องการปิดบัญชี โปรดติดต่อฝ่ายบริการลูกค้า เราจะดำเนินการภายใน 7 วันทำการหลังยืนยันตัวตน</p>"},
         },
         {
             {"recommend", "แนะนำให้เพื่อน",
              "<p>รู้จักล่ามภาษาจีน อังกฤษ หรือไทยไหม แนะนำ Vesparin ให้พวกเขา แล้วให้บริการลูกค้าไปด้วยกัน</p>"
              "<p>เพื่อนรับงานได้เมื่อสมัครด้วยหมายเลขโทรศัพท์และผ่านการตรวจสอบคุณสมบัติ เราใช้คำเชิญที่คุณแชร์เพื่อระบุการแนะนำเท่านั้น และไม่อ่านรายชื่อผู้ติดต่อของคุณ</p>"},
         },
         "หน้านี้ยังไม่มีในบริการภายในเครื่อง"},
    };
    return all;
}

// Any tag other than "en" and "th" gets the Chinese label.
const char* kBackLabel(const std::string& lang) {
    if (lang == "en") return "Back to the app";
    if (lang == "th") return "กลับไปที่แอป";
    return "返回应用";
}

std::string lower(std::string s) {
    // Each char goes through unsigned char before std::tolower, so bytes above 127 are not passed
    // as negative values.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Returns the raw value of the first pair whose name matches exactly, with no percent-decoding; an
// absent key or one without "=" gives "". Example: "a=1&lang=en" with key "lang" gives "en". The
// condition at <= size lets an empty last pair be looked at, and at = end + 1 then ends the loop.
std::string queryParam(const std::string& query, const std::string& key) {
    size_t at = 0;
    while (at <= query.size()) {
        size_t end = query.find('&', at);
        if (end == std::string::npos) end = query.size();
        std::string pair = query.substr(at, end - at);
        if (pair.rfind(key + "=", 0) == 0) return pair.substr(key.size() + 1);
        at = end + 1;
    }
    return "";
}

// Tags that are not in the table get the first language, Chinese.
const Language& language(const std::string& tag) {
    for (auto& l : languages())
        if (tag == l.tag) return l;
    return languages().front();
}

// Texts go into a script as JSON strings: quotes, backslashes and "</" escaped.
std::string jsString(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\', out += c;
        else if (c == '\n') out += "\\n";
        else if (c == '<') out += "\\u003c";
        else out += c;
    }
    return out + "\"";
}

// Sections are hidden until the script gives one the class "on".
const char* kStyle =
    "<style>body{font-family:'Noto Sans CJK SC','Loma',sans-serif;margin:0;padding:16px 18px 32px;color:#1c1c1e;"
    "font-size:15px;line-height:1.6;background:#fff}h1{font-size:21px;margin:4px 0 12px}h2{font-size:16px;margin:18px 0 4px}"
    "p,li{color:#3a3a3c}ul{padding-left:20px}section{display:none}section.on{display:block}"
    "button{margin-top:20px;width:100%;height:44px;border:0;border-radius:22px;background:#3478f6;color:#fff;font-size:16px}"
    "</style>";

// Titles and bodies go in unescaped, as they are HTML. lang is only ever "zh", "en" or "th" here,
// because serveWebPage takes it from webPageLanguage.
std::string page(const std::string& lang, const std::vector<Section>& sections, const char* fallbackRoute,
                 bool bridge, const char* missing) {
    std::string html = "<!DOCTYPE html><html lang=\"" + lang +
                       "\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
                       "<title></title>" + kStyle + "</head><body>";
    for (auto& s : sections) {
        // data-title holds the title, which the script copies into document.title when the section
        // is shown.
        html += "<section id=\"" + std::string(s.route) + "\" data-title=\"" + s.title + "\"><h1>" + s.title + "</h1>" + s.body;
        // Every section gets its own button with id "back", so the id repeats; the script
        // therefore selects them with querySelectorAll, not getElementById.
        if (bridge) html += "<button id=\"back\" type=\"button\">" + std::string(kBackLabel(lang)) + "</button>";
        html += "</section>";
    }
    // The fallback section's id is "missing", which the route pattern can also match, so
    // "#/pages/other/missing" shows it directly.
    html += "<section id=\"missing\" data-title=\"Vesparin\"><p>" + std::string(missing) + "</p></section>";
    // The script takes the route from "pages/other/<name>" in the hash, else fallbackRoute. It
    // clears every section's class, shows the match or the missing section, and runs again on each
    // hashchange. Example: "#/pages/other/privacy" shows the privacy section and "#/" shows
    // fallbackRoute's.
    html += "<script>(function(){function show(){var r=(location.hash.match(/pages\\/other\\/([a-z_]+)/)||[])[1]||" +
            jsString(fallbackRoute) +
            ";var all=document.querySelectorAll('section'),hit=null;for(var i=0;i<all.length;i++){all[i].className='';"
            "if(all[i].id===r)hit=all[i];}hit=hit||document.getElementById('missing');hit.className='on';"
            "document.title=hit.getAttribute('data-title');}window.addEventListener('hashchange',show);show();";
    // Only the embedded set passes bridge, so only its page gets back buttons and their click
    // handlers.
    if (bridge) {
        // The app's bridge: one message handler, {handlerName, data}; the page asks the app to
        // close it. Outside the app the button does nothing.
        html += "var b=document.querySelectorAll('#back');for(var j=0;j<b.length;j++)b[j].addEventListener('click',function(){"
                "var h=window.webkit&&window.webkit.messageHandlers&&window.webkit.messageHandlers.vsBridge;"
                "if(h)h.postMessage({handlerName:'klWebJSMethodOfNavBack',data:{from:location.hash}});});";
    }
    html += "})();</script></body></html>";
    return html;
}

}  // namespace

// An exact comparison: a trailing slash or a different case is not one of the pages.
bool isWebPagePath(const std::string& path) { return path == kH5Path || path == kEmbeddedPath; }

std::string webPageLanguage(const HttpRequestView& request) {
    // known maps a tag, case-insensitively, to zh, en or th when it equals one or starts with it
    // followed by '-' or '_'. Example: "EN-us" gives "en" and "english" gives "".
    auto known = [](std::string tag) -> std::string {
        tag = lower(tag);
        for (const char* l : {"zh", "en", "th"})
            if (tag == l || tag.rfind(std::string(l) + "-", 0) == 0 || tag.rfind(std::string(l) + "_", 0) == 0) return l;
        return "";
    };
    // A "lang" value that is not a known language is ignored rather than refused, and
    // Accept-Language decides.
    if (auto l = known(queryParam(request.query, "lang")); !l.empty()) return l;
    auto h = request.headers.find("accept-language");
    if (h != request.headers.end()) {
        // In the order given; weights are not weighed (clients list the best first).
        size_t at = 0;
        const std::string& v = h->second;
        // Example: "fr;q=0.9, th-TH;q=0.8" splits at commas, cuts each part at ';' and removes
        // spaces, giving "fr" then "th-TH"; the first known one, "th", wins.
        while (at <= v.size()) {
            size_t end = v.find(',', at);
            if (end == std::string::npos) end = v.size();
            std::string tag = v.substr(at, end - at);
            tag = tag.substr(0, tag.find(';'));
            tag.erase(std::remove(tag.begin(), tag.end(), ' '), tag.end());
            if (auto l = known(tag); !l.empty()) return l;
            at = end + 1;
        }
    }
    // Chinese when neither the parameter nor the header names a known language.
    return "zh";
}

void serveWebPage(const HttpRequestView& request, const std::shared_ptr<HttpResponder>& responder) {
    // Any other method gets 405 with an Allow header listing the two it serves.
    if (request.method != "GET" && request.method != "HEAD") {
        responder->respond(405, {{"Content-Type", "text/plain"}, {"Allow", "GET, HEAD"}}, "method not allowed\n");
        return;
    }
    const std::string lang = webPageLanguage(request);
    const Language& l = language(lang);
    const bool embedded = request.path == kEmbeddedPath;
    // When the hash names no page, the H5 set shows "agreement" and the embedded set shows
    // "recommend"; only the embedded set gets the bridge buttons.
    std::string html = embedded ? page(lang, l.embedded, "recommend", true, l.missing) : page(lang, l.h5, "agreement", false, l.missing);
    // HEAD builds the whole page and then sends an empty body with the same headers as GET.
    if (request.method == "HEAD") html.clear();
    // Vary names Accept-Language because one address answers in different languages. no-cache
    // makes a client check back before reusing a copy.
    responder->respond(200,
                       {{"Content-Type", "text/html; charset=utf-8"},
                        {"Content-Language", lang},
                        {"Vary", "Accept-Language"},
                        {"Cache-Control", "no-cache"}},
                       std::move(html));
}

}  // namespace svc
