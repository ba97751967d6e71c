#pragma once
// Opens the cart page (the directory's `cart` builder) above the page that
// holds `from` (the store, a product's details, the cart button).

class QWidget;

void openCartScreen(QWidget* from);
