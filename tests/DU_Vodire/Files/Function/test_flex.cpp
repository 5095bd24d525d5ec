// The flex-panel built-ins: nodes from structs and JSON text with their keys and
// length forms, the struct read back, names, data, children and their errors,
// the style getters and setters, and layouts worked out by hand.
#include <cmath>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/test_struct_common.h"
#include "DU_Vodire/Files/Function/Function_CoreLib_Util.h"
#include "DU_Vodire/Files/Function/Function_Flex.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Files/Variable/Variable.h"

using namespace structtest;

namespace {

class FlexPanel : public StructTest {
 protected:
  void SetUp() override {
    StructTest::SetUp();
    static const bool registered = [] {
      Flex_RegisterFunctions();
      return true;
    }();
    (void)registered;
  }
  void TearDown() override {
    Flex_FreeAll();
    StructTest::TearDown();
  }

  // Calls a built-in; the caller's Value owns the result. Arguments are borrowed.
  static void Call(const char* name, Value* result, std::vector<RValue> args) {
    int32_t index = -1;
    ASSERT_TRUE(Function_Find(name, &index)) << name;
    Function_Get(index)->function(result->v, nullptr, nullptr, static_cast<int>(args.size()),
                                  args.empty() ? nullptr : args.data());
  }
  static double CallNumber(const char* name, std::vector<RValue> args) {
    Value r;
    Call(name, &r, std::move(args));
    return RValue_Kind(r.v) == VALUE_REAL || RValue_Kind(r.v) == VALUE_BOOL ? r.v.val : -12345;
  }
  static std::string ErrorOf(const char* name, std::vector<RValue> args) {
    try {
      Value r;
      Call(name, &r, std::move(args));
    } catch (const ZRKVLException& e) {
      return e.info ? e.info->message : "<error>";
    }
    return "";
  }
  // A node made from a struct built by `fill`.
  template <typename F>
  static RValue NodeFrom(F&& fill) {
    Value s;
    Struct_New(&s.v);
    fill(s.v.pObj);
    Value r;
    Call("flexpanel_create_node", &r, {s.v});
    RValue node = r.v;
    RValue_SetUndefined(&r.v);
    return node;
  }
  static RValue NewNode() {
    Value r;
    Call("flexpanel_create_node", &r, {});
    RValue node = r.v;
    RValue_SetUndefined(&r.v);
    return node;
  }
  static void Set(ZRObjectBase* o, const char* key, const RValue& v) { Member(o, key, v); }
  static bool Missing(const Value& v) {
    const uint32_t k = RValue_Kind(v.v);
    return k == VALUE_UNDEFINED || k == VALUE_UNSET;
  }
  static void SetText(ZRObjectBase* o, const char* key, const char* text) {
    Str s(text);
    Member(o, key, s.v);
  }
  // A length getter's {value, unit}.
  static std::pair<double, double> Length(const char* getter, std::vector<RValue> args) {
    Value r;
    Call(getter, &r, std::move(args));
    if (RValue_Kind(r.v) != VALUE_OBJECT) return {-1, -1};
    Value v, u;
    Get(r.v.pObj, "value", &v);
    Get(r.v.pObj, "unit", &u);
    return {v.v.val, u.v.val};
  }
  // A layout member of flexpanel_node_layout_get_position.
  static double LayoutOf(const RValue& node, const char* key, bool relative = true) {
    Value r;
    Call("flexpanel_node_layout_get_position", &r, {node, KindOnly(VALUE_BOOL, relative ? 0x3FF0000000000000LL : 0)});
    Value m;
    Get(r.v.pObj, key, &m);
    return m.v.val;
  }
  static RValue Child(const RValue& node, double i) {
    Value r;
    Call("flexpanel_node_get_child", &r, {node, Num(i)});
    return r.v;
  }
  static void Layout(const RValue& node, double w, double h, double direction = 1) {
    Value r;
    Call("flexpanel_calculate_layout", &r, {node, Num(w), Num(h), Num(direction)});
  }

  RecordingConsole console;
};

TEST_F(FlexPanel, AllSixtySixAreRegisteredInOrder) {
  EXPECT_EQ(Flex_RegisteredCount(), 66);
  const char* order[] = {"flexpanel_create_node", "flexpanel_delete_node", "flexpanel_node_insert_child"};
  int32_t first = -1, i = -1;
  ASSERT_TRUE(Function_Find(order[0], &first));
  for (int32_t k = 1; k < 3; ++k) {
    ASSERT_TRUE(Function_Find(order[k], &i));
    EXPECT_EQ(i, first + k);
  }
  ASSERT_TRUE(Function_Find("flexpanel_node_style_set_max_height", &i));
  EXPECT_EQ(i, first + 65);
}

TEST_F(FlexPanel, AStructWithLengthsNamesAndChildren) {
  RValue node = NodeFrom([](ZRObjectBase* o) {
    SetText(o, "width", "50%");
    SetText(o, "height", "auto");
    Value first, second;
    Struct_New(&first.v);
    Struct_New(&second.v);
    SetText(first.v.pObj, "name", "header");
    RValue nodes = ArrayOf({first.v, second.v});
    Set(o, "nodes", nodes);
    RValue_Free(&nodes);
  });
  EXPECT_EQ(Length("flexpanel_node_style_get_width", {node}), std::make_pair(50.0, 2.0));
  EXPECT_TRUE(std::isnan(Length("flexpanel_node_style_get_height", {node}).first));
  EXPECT_EQ(Length("flexpanel_node_style_get_height", {node}).second, 3.0);
  EXPECT_EQ(CallNumber("flexpanel_node_get_num_children", {node}), 2);
  RValue header = Child(node, 0);
  Value name;
  Call("flexpanel_node_get_name", &name, {header});
  EXPECT_EQ(Text(name.v), "header");
  Value parent;
  Call("flexpanel_node_get_parent", &parent, {header});
  EXPECT_EQ(parent.v.v64, node.v64);
  // By name, the node itself first; by the name's hash.
  Value self, byName, byHash;
  Call("flexpanel_node_set_name", &self, {node, Str("root").v});
  Call("flexpanel_node_get_child", &self, {node, Str("root").v});
  EXPECT_EQ(self.v.v64, node.v64);
  Call("flexpanel_node_get_child", &byName, {node, Str("header").v});
  EXPECT_EQ(byName.v.v64, header.v64);
  Call("flexpanel_node_get_child_hash", &byHash, {node, Num(Variable_FindOrAddSlot("header"))});
  EXPECT_EQ(byHash.v.v64, header.v64);
  EXPECT_EQ(RValue_Kind(Child(node, 5)), VALUE_UNDEFINED);
}

TEST_F(FlexPanel, LengthFormsAndAMarginWithoutAuto) {
  struct Case {
    RValue value;
    double points;
  };
  Str px("100px"), bare("100"), junk("wide");
  const Case cases[] = {{px.v, 100}, {bare.v, 100}, {Num(100), 100}, {junk.v, 0}};
  for (const Case& c : cases) {
    RValue node = NodeFrom([&](ZRObjectBase* o) { Set(o, "width", c.value); });
    EXPECT_EQ(Length("flexpanel_node_style_get_width", {node}), std::make_pair(c.points, 1.0));
  }
  RValue node = NodeFrom([](ZRObjectBase* o) { SetText(o, "margin", "auto"); });
  EXPECT_EQ(Length("flexpanel_node_style_get_margin", {node, Num(8)}), std::make_pair(0.0, 1.0));
}

TEST_F(FlexPanel, JsonTextAndItsErrors) {
  Str text("{\"flexDirection\":\"row\",\"gap\":4,\"nodes\":[{\"flexGrow\":2}]}");
  Value node;
  Call("flexpanel_create_node", &node, {text.v});
  EXPECT_EQ(CallNumber("flexpanel_node_style_get_flex_direction", {node.v}), 2);
  EXPECT_EQ(CallNumber("flexpanel_node_style_get_gap", {node.v, Num(2)}), 4);
  EXPECT_EQ(CallNumber("flexpanel_node_style_get_flex_grow", {Child(node.v, 0)}), 2);
  EXPECT_EQ(ErrorOf("flexpanel_create_node", {Str("{\"width\":").v}).rfind("json parsing error - ", 0), 0u);
}

TEST_F(FlexPanel, AnUnknownKeyAppliesTheRestThenRaises) {
  Value s;
  Struct_New(&s.v);
  SetText(s.v.pObj, "colour", "red");
  Set(s.v.pObj, "flexGrow", Num(3));
  EXPECT_EQ(ErrorOf("flexpanel_create_node", {s.v}), "unknown flexpanel style key colour");
  EXPECT_NE(console.Text().find("unknown flexpanel style key colour\n"), std::string::npos);
  // An unknown key in any child counts, not only in the last one.
  Value bad, good, parent;
  Struct_New(&bad.v);
  Struct_New(&good.v);
  Struct_New(&parent.v);
  Set(bad.v.pObj, "bogus", Num(1));
  RValue nodes = ArrayOf({bad.v, good.v});
  Set(parent.v.pObj, "nodes", nodes);
  RValue_Free(&nodes);
  EXPECT_EQ(ErrorOf("flexpanel_create_node", {parent.v}), "unknown flexpanel style key bogus");
  Value data;
  Struct_New(&data.v);
  Set(data.v.pObj, "data", Num(4));
  EXPECT_EQ(ErrorOf("flexpanel_create_node", {data.v}), "flexpanel data must be a struct");
}

TEST_F(FlexPanel, TheStructReadBackHoldsWhatIsNotDefault) {
  RValue node = NewNode();
  Value r;
  Call("flexpanel_node_style_set_flex_basis", &r, {node, Num(0), Num(3)});
  Call("flexpanel_node_style_set_position", &r, {node, Num(8), Num(10), Num(1)});
  Call("flexpanel_node_style_set_width", &r, {node, Num(12.5), Num(2)});
  Call("flexpanel_node_style_set_padding", &r, {node, Num(0), Num(6)});
  Call("flexpanel_node_style_set_flex_direction", &r, {node, Num(2)});
  Call("flexpanel_node_style_set_flex_direction", &r, {node, Num(9)});  // no such direction: ignored
  Value s;
  Call("flexpanel_node_get_struct", &s, {node});
  Value basis, position, width, padding, direction, height;
  Get(s.v.pObj, "flexBasis", &basis);
  Get(s.v.pObj, "position", &position);
  Get(s.v.pObj, "width", &width);
  Get(s.v.pObj, "paddingLeft", &padding);
  Get(s.v.pObj, "flexDirection", &direction);
  Get(s.v.pObj, "height", &height);
  EXPECT_TRUE(Missing(basis));  // auto: no value
  EXPECT_EQ(position.v.val, 10);
  EXPECT_EQ(Text(width.v), "12.50%");  // the runner's text of a number
  EXPECT_EQ(padding.v.val, 6);
  EXPECT_EQ(Text(direction.v), "row");
  EXPECT_TRUE(Missing(height));
  // Applied to a node, "position" names a position type: 10 names none.
  Value again;
  Call("flexpanel_create_node", &again, {s.v});
  EXPECT_TRUE(std::isnan(Length("flexpanel_node_style_get_position", {again.v, Num(8)}).first));
  EXPECT_EQ(Length("flexpanel_node_style_get_width", {again.v}), std::make_pair(12.5, 2.0));
  EXPECT_EQ(CallNumber("flexpanel_node_style_get_flex_direction", {again.v}), 2);
}

TEST_F(FlexPanel, ChildrenDataAndDeletion) {
  RValue a = NewNode(), b = NewNode(), c = NewNode();
  Value r;
  Call("flexpanel_node_insert_child", &r, {a, b, Num(0)});
  EXPECT_EQ(ErrorOf("flexpanel_node_insert_child", {c, b, Num(0)}),
            "cannot insert child that is already added to another flexpanel node");
  EXPECT_EQ(ErrorOf("flexpanel_node_insert_child", {a, c, Num(2)}), "cannot insert child at index 2, only 1 children in this node");
  EXPECT_EQ(ErrorOf("flexpanel_node_get_num_children", {Num(3)}), "invalid flexpanel node at argument 0");
  EXPECT_EQ(ErrorOf("flexpanel_node_insert_child", {a, Num(1), Num(0)}), "invalid flexpanel node at argument 1");
  // A node cannot go under its own child.
  Call("flexpanel_node_insert_child", &r, {b, a, Num(0)});
  EXPECT_EQ(CallNumber("flexpanel_node_get_num_children", {b}), 0);
  // Data: made on first read, kept while attached.
  Value data, again;
  Call("flexpanel_node_get_data", &data, {a});
  ASSERT_EQ(RValue_Kind(data.v), VALUE_OBJECT);
  Member(data.v.pObj, "score", Num(7));
  GC_CollectAll();
  Call("flexpanel_node_get_data", &again, {a});
  Value score;
  Get(again.v.pObj, "score", &score);
  EXPECT_EQ(score.v.val, 7);
  // A recursive delete takes the children's handles with it; twice is an error.
  Call("flexpanel_delete_node", &r, {a, KindOnly(VALUE_BOOL, 0x3FF0000000000000LL)});
  EXPECT_EQ(ErrorOf("flexpanel_delete_node", {a}), "Flexpanel node has already been deleted");
  EXPECT_EQ(ErrorOf("flexpanel_node_get_num_children", {b}), "invalid flexpanel node at argument 0");
  Call("flexpanel_node_remove_child", &r, {c, c});
  EXPECT_EQ(CallNumber("flexpanel_node_get_num_children", {c}), 0);
}

// A row 300 x 100 with padding 10 and gap 10: a 50 wide, b and c grow 1 : 2 from a
// basis of 0 into the 210 left (280 inside, less two gaps and a), all stretched to
// 80 high.
TEST_F(FlexPanel, ARowWithPaddingGapAndGrowth) {
  Str text(
      "{\"flexDirection\":\"row\",\"width\":300,\"height\":100,\"padding\":10,\"gap\":10,"
      "\"nodes\":[{\"width\":50},{\"flexGrow\":1,\"flexBasis\":0},{\"flexGrow\":2,\"flexBasis\":0,\"nodes\":[{\"width\":20,\"height\":20,"
      "\"marginLeft\":5}]}]}");
  Value root;
  Call("flexpanel_create_node", &root, {text.v});
  Layout(root.v, NAN, NAN);
  const struct {
    int child;
    double left, top, width, height;
  } expected[] = {{0, 10, 10, 50, 80}, {1, 70, 10, 70, 80}, {2, 150, 10, 140, 80}};
  for (const auto& e : expected) {
    RValue c = Child(root.v, e.child);
    EXPECT_EQ(LayoutOf(c, "left"), e.left) << e.child;
    EXPECT_EQ(LayoutOf(c, "top"), e.top) << e.child;
    EXPECT_EQ(LayoutOf(c, "width"), e.width) << e.child;
    EXPECT_EQ(LayoutOf(c, "height"), e.height) << e.child;
  }
  // The grandchild: 5 in from c relatively, 155 in from the root's corner.
  RValue g = Child(Child(root.v, 2), 0);
  EXPECT_EQ(LayoutOf(g, "left"), 5);
  EXPECT_EQ(LayoutOf(g, "left", false), 155);
  EXPECT_EQ(LayoutOf(g, "top", false), 10);
  EXPECT_EQ(LayoutOf(g, "marginLeft"), 5);
  EXPECT_EQ(LayoutOf(root.v, "paddingTop"), 10);
}

// 200 x 200: an absolute child 50 x 50 held 10% (20) from the right and 10 from the
// bottom; a right-to-left row puts its children from the right edge.
TEST_F(FlexPanel, AbsolutePositionsAndRightToLeft) {
  Str text(
      "{\"width\":200,\"height\":200,\"nodes\":[{\"positionType\":\"absolute\",\"right\":\"10%\","
      "\"bottom\":10,\"width\":50,\"height\":50}]}");
  Value root;
  Call("flexpanel_create_node", &root, {text.v});
  Layout(root.v, NAN, NAN);
  RValue abs = Child(root.v, 0);
  EXPECT_EQ(LayoutOf(abs, "left"), 130);
  EXPECT_EQ(LayoutOf(abs, "top"), 140);

  Str row("{\"flexDirection\":\"row\",\"width\":100,\"height\":10,\"nodes\":[{\"width\":30},{\"width\":20}]}");
  Value rtl;
  Call("flexpanel_create_node", &rtl, {row.v});
  Layout(rtl.v, NAN, NAN, 2);
  EXPECT_EQ(LayoutOf(Child(rtl.v, 0), "left"), 70);
  EXPECT_EQ(LayoutOf(Child(rtl.v, 1), "left"), 50);
  EXPECT_EQ(LayoutOf(rtl.v, "direction"), 2);
}

// flex 1 grows from a basis of 0; the grow factor itself reads back as unset (0).
TEST_F(FlexPanel, TheFlexShorthand) {
  Str text("{\"flexDirection\":\"row\",\"width\":90,\"height\":10,\"nodes\":[{\"flex\":1,\"width\":60},{\"flex\":2}]}");
  Value root;
  Call("flexpanel_create_node", &root, {text.v});
  Layout(root.v, NAN, NAN);
  EXPECT_EQ(LayoutOf(Child(root.v, 0), "width"), 30);
  EXPECT_EQ(LayoutOf(Child(root.v, 1), "width"), 60);
  EXPECT_EQ(CallNumber("flexpanel_node_style_get_flex", {Child(root.v, 0)}), 1);
  EXPECT_EQ(CallNumber("flexpanel_node_style_get_flex_grow", {Child(root.v, 0)}), 0);
  EXPECT_TRUE(std::isnan(CallNumber("flexpanel_node_style_get_aspect_ratio", {root.v})));
}

}  // namespace
