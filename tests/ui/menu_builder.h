/*
 * Assembles menu structures and expression statements that point at each other with raw pointers,
 * and owns the memory behind them. MenuBuilder gives each part its own heap allocation, so a
 * pointer it returned stays valid while more parts are added and ends with the builder. A menu has
 * to exist before its items, and handlers before the set that lists them. ExprAsm gathers entries
 * through chained calls, and Build comes last because it points the statement at the finished
 * array.
 */
#pragma once
// Builds menus, items, handler sets and compiled statements in memory for the menu tests.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "ui/menus/menus.h"

// An expression assembler: entries in source order.
struct ExprAsm {
  std::vector<ExprEntry> entries;
  ExprStatement statement{};
  // A deque leaves its strings in place as it grows, so the operands' text pointers stay valid. A
  // vector would move them.
  std::deque<std::string> texts;

  ExprAsm& Int(int32_t v) {
    ExprEntry e{};
    Expr_SetIntOperand(&e.data.operand, v);
    e.kind = EXPR_ENTRY_OPERAND;
    entries.push_back(e);
    return *this;
  }
  ExprAsm& Flt(float v) {
    ExprEntry e{};
    Expr_SetFloatOperand(&e.data.operand, v);
    e.kind = EXPR_ENTRY_OPERAND;
    entries.push_back(e);
    return *this;
  }
  ExprAsm& Str(const char* s) {
    texts.emplace_back(s);
    ExprEntry e{};
    Expr_SetStaticStringOperand(&e.data.operand, texts.back().c_str());
    e.kind = EXPR_ENTRY_OPERAND;
    entries.push_back(e);
    return *this;
  }
  ExprAsm& Op(int32_t id) {
    ExprEntry e{};
    e.data.op = id;
    e.kind = EXPR_ENTRY_OPERATOR;
    entries.push_back(e);
    return *this;
  }
  // The statement points into the entries vector, so adding an entry afterwards may leave it
  // dangling until Build is called again.
  ExprStatement* Build() {
    statement.numEntries = static_cast<int32_t>(entries.size());
    statement.entries = entries.data();
    return &statement;
  }
};

// Menus with items and handler sets whose storage lives as long as the builder.
class MenuBuilder {
 public:
  menuDef* Menu(const char* name) {
    auto& m = menus_.emplace_back(std::make_unique<MenuStore>());
    m->menu.data = &m->data;
    Menu_Window(&m->menu)->name = Keep(name);
    m->menu.itemCount = 0;
    m->menu.items = m->items;
    return &m->menu;
  }
  // Appends to the menu's pointer array, which has room for 32 items; the caller must stay within
  // that.
  itemDef* Item(menuDef* menu, const char* name, int32_t type = ITEM_TYPE_TEXT) {
    auto& i = items_.emplace_back(std::make_unique<itemDef>());
    *i = itemDef{};
    i->window.name = Keep(name);
    i->window.dynamicFlags[0] = WINDOW_VISIBLE;
    i->type = type;
    i->dataType = type;
    i->parent = menu;
    menu->items[menu->itemCount++] = i.get();
    return i.get();
  }
  // Replaces the item's typeData but leaves type and dataType alone, so these must already suit an
  // edit record.
  editFieldDef* EditField(itemDef* item) {
    auto& e = edits_.emplace_back(std::make_unique<editFieldDef>());
    *e = editFieldDef{};
    item->typeData = e.get();
    return e.get();
  }
  // A handler set of scripts (kind 0).
  MenuEventHandlerSet* Scripts(std::vector<const char*> scripts) {
    std::vector<MenuEventHandler*> handlers;
    for (const char* s : scripts) handlers.push_back(Handler(0, const_cast<char*>(Keep(s))));
    return Set(handlers);
  }
  MenuEventHandler* Handler(uint8_t kind, void* data) {
    auto& h = handlers_.emplace_back(std::make_unique<MenuEventHandler>());
    *h = MenuEventHandler{};
    h->kind = kind;
    h->data = data;
    return h.get();
  }
  // The condition is not owned here: the ExprAsm it came from has to outlive the handler's use.
  MenuEventHandler* Conditional(MenuEventHandlerSet* set, ExprStatement* condition) {
    auto& c = conditionals_.emplace_back(std::make_unique<ConditionalScript>());
    c->handlers = set;
    c->condition = condition;
    return Handler(1, c.get());
  }
  MenuEventHandlerSet* Set(std::vector<MenuEventHandler*> handlers) {
    auto& s = sets_.emplace_back(std::make_unique<SetStore>());
    s->pointers = handlers;
    s->set.count = static_cast<int32_t>(s->pointers.size());
    // Taken once the vector is complete, since its array must not move afterwards.
    s->set.handlers = s->pointers.data();
    return &s->set;
  }
  const char* Keep(const char* text) {
    texts_.emplace_back(text);
    return texts_.back().c_str();
  }

 private:
  struct MenuStore {
    menuDef menu{};
    MenuData data{};
    void* items[32] = {};
  };
  struct SetStore {
    MenuEventHandlerSet set{};
    std::vector<MenuEventHandler*> pointers;
  };
  std::deque<std::unique_ptr<MenuStore>> menus_;
  std::deque<std::unique_ptr<itemDef>> items_;
  std::deque<std::unique_ptr<editFieldDef>> edits_;
  std::deque<std::unique_ptr<MenuEventHandler>> handlers_;
  std::deque<std::unique_ptr<ConditionalScript>> conditionals_;
  std::deque<std::unique_ptr<SetStore>> sets_;
  std::deque<std::string> texts_;
};
