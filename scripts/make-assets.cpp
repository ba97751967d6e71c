// Draws the application's own image assets (logo, interest and management
// pictures) into assets/, and the demo store's product pictures into the
// local backend's seed storage. Build and run once by hand:
//   g++ -std=c++20 -fPIC scripts/make-assets.cpp -o /tmp/make-assets $(pkg-config --cflags --libs Qt6Gui)
//   QT_QPA_PLATFORM=offscreen /tmp/make-assets assets backend/seed/storage
#include <QGuiApplication>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QLinearGradient>
#include <QDir>
#include <cstdio>

// Set once in main from the icon font file; it stays empty when that file could not be added,
// because value(0) of an empty family list is an empty string.
static QString iconFamily;
// Draws `name` as text in the icon font, centred in `r` at `px` pixels high; the icon font is what
// turns the name into a single symbol.
static void glyph(QPainter& p, const QRect& r, const QString& name, const QColor& c, int px) {
    QFont f(iconFamily); f.setPixelSize(px); p.setFont(f); p.setPen(c);
    p.drawText(r, Qt::AlignCenter, name);
}
// For a 240x160 picture the gradient runs corner to corner, the circles sit at (192,32) with
// radius 80 and (30,144) with radius 60, and the glyph is 160*55/100 = 88 pixels high.
static void picture(const QString& path, QColor a, QColor b, const QString& icon, int w, int h, const char* fmt) {
    // No alpha channel: the gradient covers every pixel, so nothing is left undefined.
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img); p.setRenderHint(QPainter::Antialiasing); p.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient g(0, 0, w, h); g.setColorAt(0, a); g.setColorAt(1, b); p.fillRect(img.rect(), g);
    p.setPen(Qt::NoPen); p.setBrush(QColor(255,255,255,40));
    p.drawEllipse(QPoint(w*8/10, h/5), w/3, w/3); p.drawEllipse(QPoint(w/8, h*9/10), w/4, w/4);
    glyph(p, img.rect(), icon, QColor(255,255,255,235), h*55/100);
    // Painting ends before the save so every stroke is already in the image that gets written.
    p.end();
    // Creates the missing parent folders (interests/, management/, product-images/products/) so
    // the save has a directory to write into.
    QDir().mkpath(QFileInfo(path).path());
    // Quality 80 sets the JPG compression; for PNG it sets the compression level instead.
    img.save(path, fmt, 80);
}
int main(int argc, char** argv) {
    // Fonts and text painting need the GUI application object; the header runs it on the offscreen
    // platform, so no display is needed.
    QGuiApplication app(argc, argv);
    // A fixed system path; when the file is absent the returned id has no families, which leaves
    // iconFamily empty.
    int id = QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf");
    iconFamily = QFontDatabase::applicationFontFamilies(id).value(0);
    int inter = QFontDatabase::addApplicationFont("/usr/share/fonts/opentype/inter/Inter-Bold.otf");
    // Falls back to the "Sans" family when the bold word-mark font is not installed.
    QString interFamily = QFontDatabase::applicationFontFamilies(inter).value(0, "Sans");
    const QString root = argv[1];
    struct I { const char* file; QColor a, b; const char* icon; } interests[] = {
        {"robotics.jpg", QColor(0x1565C0), QColor(0x42A5F5), "precision_manufacturing"},
        {"ai.jpg", QColor(0x6A1B9A), QColor(0xAB47BC), "psychology"},
        {"web_dev.jpg", QColor(0x00838F), QColor(0x26C6DA), "language"},
        {"mobile.jpg", QColor(0x2E7D32), QColor(0x66BB6A), "smartphone"},
        {"game_dev.jpg", QColor(0xC62828), QColor(0xEF5350), "sports_esports"},
        {"data_science.jpg", QColor(0x283593), QColor(0x5C6BC0), "analytics"},
        {"cybersecurity (1).jpg", QColor(0x37474F), QColor(0x78909C), "security"},
        {"iot.jpg", QColor(0xEF6C00), QColor(0xFFA726), "input"},
    };
    // Interest pictures are all 240x160 JPGs under <root>/interests/.
    for (auto& i : interests) picture(root + "/interests/" + i.file, i.a, i.b, i.icon, 240, 160, "JPG");
    // The overview picture is a 300x150 banner; the others are 96x96 squares, whose glyph is
    // 96*55/100 = 52 pixels high.
    struct M { const char* file; QColor a, b; const char* icon; int w, h; } mgmt[] = {
        {"overview.png", QColor(0x2E7D32), QColor(0x81C784), "dashboard", 300, 150},
        {"students.png", QColor(0x1565C0), QColor(0x64B5F6), "folder_open", 96, 96},
        {"staff.png", QColor(0x6A1B9A), QColor(0xBA68C8), "badge", 96, 96},
        {"library.png", QColor(0x2E7D32), QColor(0x81C784), "local_library", 96, 96},
        {"finance.png", QColor(0xEF6C00), QColor(0xFFB74D), "account_balance", 96, 96},
    };
    for (auto& m : mgmt) picture(root + "/management/" + m.file, m.a, m.b, m.icon, m.w, m.h, "PNG");
    // Logo: a green roundel with a gear-and-bulb mark and the word mark.
    QImage logo(520, 520, QImage::Format_ARGB32); logo.fill(Qt::transparent);
    // ARGB32 filled transparent, unlike the RGB32 pictures, so the area outside the roundel stays
    // see-through.
    QPainter p(&logo); p.setRenderHint(QPainter::Antialiasing); p.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient g(0, 0, 520, 520); g.setColorAt(0, QColor(0x1B5E20)); g.setColorAt(1, QColor(0x66BB6A));
    // A 480-pixel disc with a 20-pixel margin; the 400-pixel disc below shares its centre at
    // (260,260).
    p.setPen(Qt::NoPen); p.setBrush(g); p.drawEllipse(20, 20, 480, 480);
    p.setBrush(QColor(255,255,255,30)); p.drawEllipse(60, 60, 400, 400);
    // Both glyphs share one rectangle and are drawn in this order, so the solid bulb lies on top
    // of the translucent gear.
    glyph(p, QRect(0, 60, 520, 250), "settings", QColor(255,255,255,90), 230);
    glyph(p, QRect(0, 60, 520, 250), "lightbulb", QColor(0xFFD54F), 140);
    QFont f(interFamily); f.setPixelSize(70); f.setBold(true); f.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    p.setFont(f); p.setPen(Qt::white); p.drawText(QRect(0, 300, 520, 90), Qt::AlignCenter, "TALLOWYN");
    // The same bold font is reused at a smaller size with wider spacing for the tagline.
    f.setPixelSize(30); f.setLetterSpacing(QFont::AbsoluteSpacing, 6); p.setFont(f); p.setPen(QColor(0xFFF59D));
    p.drawText(QRect(0, 385, 520, 50), Qt::AlignCenter, "STEM MAKERSPACE");
    p.end();
    // The logo goes straight into the root folder, not into a subfolder.
    logo.save(root + "/new_tallowyn_logo.png", "PNG");
    // Demo products of the makerspace store (bucket product-images).
    if (argc > 2) {
        const QString products = QString(argv[2]) + "/product-images/products/";
        struct P { const char* file; QColor a, b; const char* icon; } shop[] = {
            {"demo-microcontroller.jpg", QColor(0x00695C), QColor(0x4DB6AC), "memory"},
            {"demo-microcontroller-back.jpg", QColor(0x004D40), QColor(0x26A69A), "developer_board"},
            {"demo-ultrasonic.jpg", QColor(0x1565C0), QColor(0x64B5F6), "sensors"},
            {"demo-robot-kit.jpg", QColor(0xD84315), QColor(0xFF8A65), "smart_toy"},
            {"demo-multimeter.jpg", QColor(0x4E342E), QColor(0xA1887F), "speed"},
            {"demo-solar-kit.jpg", QColor(0x2E7D32), QColor(0xAED581), "solar_power"},
            {"demo-soldering.jpg", QColor(0x455A64), QColor(0x90A4AE), "construction"},
            {"demo-book.jpg", QColor(0x6A1B9A), QColor(0xCE93D8), "menu_book"},
        };
        // Each product picture is a 480x360 JPG.
        for (auto& s : shop) picture(products + s.file, s.a, s.b, s.icon, 480, 360, "JPG");
    }
    // Prints the resolved icon family; an empty name shows that the icon font file was not added.
    std::printf("icon font: %s\n", qPrintable(iconFamily));
}
