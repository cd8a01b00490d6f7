/*
 * Tests the Jet SQL layer without a database: ParseJetDdl fills a JetStatement from CREATE TABLE,
 * CREATE INDEX and ALTER TABLE text, CheckJetQuerySql and ParseRecordsetSource vet query text, and
 * ConvertJetValue turns a COleVariant into a DaoValue for a JetColumnDef. Each call returns 0 on
 * success or a DaoErr code, and the tests check that code first and the filled result only when it
 * is 0. The conversion tests also check that the value depends only on the input: the same under a
 * comma locale, with blanks around the text, and when converted into a DaoValue that already holds
 * an earlier result.
 */
#include <gtest/gtest.h>

#include "platform/dao/jet_sql.h"
#include "tests/support/comma_locale.h"
#include "tests/support/saved_rows.h"

TEST(DaoJetSql, CreateTableWithJetTypeWordsAndQuotedNames) {
  JetStatement st;
  // Keywords match in any letter case, and the trailing semicolon is accepted. Inside a bracketed
  // name a doubled closing bracket stands for one, so "[Or]]ders]" yields the table name
  // "Or]ders".
  ASSERT_EQ(ParseJetDdl(u"Create TABLE  [Or]]ders]([ID] Long,[Na me] text,[When] date,[Pic] OleObject,"
                        u"[Ok] YesNO,[Amt] Currency,[F] float,[B] binary,[M] Memo, [T] TEXT(20) NOT NULL);",
                        &st),
            0);
  EXPECT_EQ(st.m_kind, JetStatement::CreateTable);
  EXPECT_EQ(st.m_strTable, u"Or]ders");
  ASSERT_EQ(st.m_vecColumns.size(), 10u);
  EXPECT_EQ(st.m_vecColumns[1].m_strName, u"Na me");
  // Jet type words map to JetType as listed: OleObject to LongBinary, YesNO to Boolean, date to
  // DateTime and float to Double.
  JetType expected[] = {JetType::Long,     JetType::Text,   JetType::DateTime, JetType::LongBinary, JetType::Boolean,
                        JetType::Currency, JetType::Double, JetType::Binary,   JetType::Memo,       JetType::Text};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(st.m_vecColumns[i].m_type, expected[i]) << i;
  // A Text column without a size gets 255, while TEXT(20) keeps its 20.
  EXPECT_EQ(st.m_vecColumns[1].m_nSize, 255);
  EXPECT_EQ(st.m_vecColumns[9].m_nSize, 20);
  EXPECT_TRUE(st.m_vecColumns[9].m_bNotNull);
}

// Every refusal returns its own code instead of 0. The cases include an empty column list, an
// unclosed parenthesis or bracket, an unknown type word, text or a second statement after the end,
// two column names that differ only in case, a Text size of 300, and a SELECT.
TEST(DaoJetSql, RefusalsCarryTheirCodes) {
  struct Case {
    const char16_t* sql;
    long code;
  } cases[] = {
      {u"Create TABLE  [T]()", DaoErr::kDdlSyntax},
      {u"CREATE TABLE T (a Long", DaoErr::kDdlSyntax},
      {u"CREATE TABLE T (a Wibble)", DaoErr::kDdlSyntax},
      {u"CREATE TABLE [T (a Long)", DaoErr::kDdlSyntax},
      {u"CREATE TABLE T (a Long) garbage", DaoErr::kDdlSyntax},
      {u"CREATE TABLE T (a Long); DROP TABLE X", DaoErr::kDdlSyntax},
      {u"CREATE TABLE T ([ID] Long, [id] text)", DaoErr::kFieldDefinedTwice},
      {u"CREATE TABLE T (a TEXT(300))", DaoErr::kDdlSyntax},
      {u"SELECT * FROM T", DaoErr::kCannotExecuteSelect},
      {u"", DaoErr::kDdlSyntax},
      {u"CREATE INDEX i ON t", DaoErr::kDdlSyntax},
      {u"ALTER TABLE t ADD PRIMARY KEY", DaoErr::kDdlSyntax},
  };
  for (const Case& c : cases) {
    // A fresh JetStatement for each case, so no case sees fields left by the one before.
    JetStatement st;
    EXPECT_EQ(ParseJetDdl(c.sql, &st), c.code) << CString(c.sql).ToUtf8();
  }
  // This builds a CREATE TABLE with 256 Long columns, which is refused as too many fields and not
  // as a syntax error.
  CString many = u"CREATE TABLE T (";
  for (int i = 0; i < 256; ++i) {
    CString col;
    // The comma is written only before the second and later columns, giving "c0 Long,c1
    // Long,...,c255 Long".
    col.Format(u"%sc%d Long", i ? u"," : u"", i);
    many += col;
  }
  many += u")";
  JetStatement st;
  EXPECT_EQ(ParseJetDdl(many, &st), DaoErr::kTooManyFields);
}

TEST(DaoJetSql, IndexAndKeyStatements) {
  JetStatement st;
  ASSERT_EQ(ParseJetDdl(u"CREATE UNIQUE INDEX [Prim ary] ON [My Table] ([a], [b] DESC) WITH PRIMARY", &st), 0);
  EXPECT_EQ(st.m_kind, JetStatement::CreateIndex);
  EXPECT_TRUE(st.m_bUnique);
  EXPECT_TRUE(st.m_bPrimary);
  EXPECT_EQ(st.m_strName, u"Prim ary");
  EXPECT_EQ(st.m_strTable, u"My Table");
  ASSERT_EQ(st.m_vecFields.size(), 2u);
  EXPECT_EQ(st.m_vecFields[1], u"b");
  // m_vecDescending runs alongside m_vecFields, with one flag for each field in the order given.
  EXPECT_EQ(st.m_vecDescending, (std::vector<bool>{false, true}));
  // Each field's order, as given: ASC and no word alike are ascending.
  ASSERT_EQ(ParseJetDdl(u"CREATE INDEX i ON t ([a] desc, b ASC, [c], d DESC)", &st), 0);
  EXPECT_EQ(st.m_vecDescending, (std::vector<bool>{true, false, false, true}));
  // Two order words on one field are a syntax error.
  EXPECT_EQ(ParseJetDdl(u"CREATE INDEX i ON t (a DESC ASC)", &st), DaoErr::kDdlSyntax);

  ASSERT_EQ(ParseJetDdl(u"ALTER TABLE Customers ADD PRIMARY KEY (ID)", &st), 0);
  EXPECT_EQ(st.m_kind, JetStatement::AddPrimaryKey);
  EXPECT_EQ(st.m_strTable, u"Customers");
  // ADD PRIMARY KEY with no CONSTRAINT name leaves m_strName empty.
  EXPECT_TRUE(st.m_strName.IsEmpty());
  ASSERT_EQ(ParseJetDdl(u"ALTER TABLE Customers ADD CONSTRAINT k UNIQUE (ID DESC, Name)", &st), 0);
  EXPECT_EQ(st.m_vecDescending, (std::vector<bool>{true, false}));

  ASSERT_EQ(ParseJetDdl(u"ALTER TABLE [O] ADD CONSTRAINT fk FOREIGN KEY ([c]) REFERENCES [C] ([id])", &st), 0);
  EXPECT_EQ(st.m_kind, JetStatement::AddForeignKey);
  EXPECT_EQ(st.m_strRefTable, u"C");

  // A constraint written inside a column definition comes back as a separate statement in
  // m_vecAfter, of the matching kind and carrying the constraint's name.
  ASSERT_EQ(ParseJetDdl(u"CREATE TABLE T (id Long CONSTRAINT pk PRIMARY KEY, x text)", &st), 0);
  ASSERT_EQ(st.m_vecAfter.size(), 1u);
  EXPECT_EQ(st.m_vecAfter[0].m_kind, JetStatement::AddPrimaryKey);
  EXPECT_EQ(st.m_vecAfter[0].m_strName, u"pk");
  ASSERT_EQ(ParseJetDdl(u"CREATE TABLE T (a text CONSTRAINT u UNIQUE, b Long)", &st), 0);
  ASSERT_EQ(st.m_vecAfter.size(), 1u);
  EXPECT_EQ(st.m_vecAfter[0].m_kind, JetStatement::AddUnique);
  EXPECT_EQ(st.m_vecAfter[0].m_strName, u"u");
  // PRIMARY without KEY is refused; only the nonzero code is checked here.
  EXPECT_NE(ParseJetDdl(u"CREATE TABLE T (a text PRIMARY, b Long)", &st), 0);  // KEY missing
}

TEST(DaoJetSql, QuerySyntaxCheckAndRecordsetSource) {
  // Parentheses and semicolons inside a quoted string do not count, and a doubled quote inside a
  // string stands for one quote.
  EXPECT_EQ(CheckJetQuerySql(u"SELECT [a] FROM [t] WHERE x='it''s (' AND d=#1/2/2000#;"), 0);
  EXPECT_EQ(CheckJetQuerySql(u"SELECT * FROM [correct it] WHERE ((('Original SQL')='SELECT (x ' ));"), 0);
  EXPECT_EQ(CheckJetQuerySql(u"PARAMETERS p Long; SELECT * FROM t WHERE a=p"), 0);
  // A semicolon followed only by blanks or line ends is accepted, as the next case shows, but any
  // text after it is refused as text after the end.
  EXPECT_EQ(CheckJetQuerySql(u"SELECT 1; DROP TABLE t"), DaoErr::kTextAfterEnd);
  EXPECT_EQ(CheckJetQuerySql(u"SELECT ';' FROM t;  \r\n"), 0);
  EXPECT_EQ(CheckJetQuerySql(u"SELEC * FROM t"), DaoErr::kInvalidSql);
  EXPECT_EQ(CheckJetQuerySql(u""), DaoErr::kInvalidSql);
  // An unclosed parenthesis, quote or bracket all give the same missing-operator code.
  EXPECT_EQ(CheckJetQuerySql(u"SELECT (a FROM t"), DaoErr::kSyntaxMissingOperator);
  EXPECT_EQ(CheckJetQuerySql(u"SELECT 'a FROM t"), DaoErr::kSyntaxMissingOperator);
  EXPECT_EQ(CheckJetQuerySql(u"SELECT [a FROM t"), DaoErr::kSyntaxMissingOperator);

  CString t;
  // ParseRecordsetSource takes the table name out of SELECT * FROM [name] and undoubles its
  // brackets. A bare name is accepted, and a second statement after it is refused.
  EXPECT_TRUE(ParseRecordsetSource(u"SELECT * FROM [a]]b]", &t));
  EXPECT_EQ(t, u"a]b");
  EXPECT_TRUE(ParseRecordsetSource(u"plain", &t));
  EXPECT_FALSE(ParseRecordsetSource(u"SELECT * FROM [a]; DROP TABLE b", &t));
}

// Each case gives a field type, the text to convert, the expected code, and the expected kind with
// its value; only the value for that kind is checked. Currency rounds to four decimals, so
// "1.23456" gives Real 1.2346 and "-0.00004" gives Integer 0. "100000000000.0001" has 16
// significant digits, so it stays Text.
TEST(DaoJetSql, ValuesConvertToTheFieldType) {
  struct Case {
    JetType type;
    int size;
    const char16_t* text;
    long code;
    DaoValue::Kind kind;
    long long i;
    double r;
    const char* s;
  } cases[] = {
      {JetType::Boolean, 0, u"-1", 0, DaoValue::Integer, 1, 0, ""},
      {JetType::Boolean, 0, u"0", 0, DaoValue::Integer, 0, 0, ""},
      {JetType::Boolean, 0, u"True", 0, DaoValue::Integer, 1, 0, ""},
      {JetType::Boolean, 0, u"maybe", DaoErr::kConversion, DaoValue::Null, 0, 0, ""},
      {JetType::Byte, 0, u"255", 0, DaoValue::Integer, 255, 0, ""},
      {JetType::Byte, 0, u"256", DaoErr::kNumericOverflow, DaoValue::Null, 0, 0, ""},
      {JetType::Integer, 0, u"-32768", 0, DaoValue::Integer, -32768, 0, ""},
      {JetType::Long, 0, u"2147483648", DaoErr::kNumericOverflow, DaoValue::Null, 0, 0, ""},
      {JetType::Long, 0, u"12abc", DaoErr::kConversion, DaoValue::Null, 0, 0, ""},
      {JetType::Long, 0, u" 42 ", 0, DaoValue::Integer, 42, 0, ""},
      {JetType::Double, 0, u"0.500000", 0, DaoValue::Real, 0, 0.5, ""},
      {JetType::Double, 0, u"+2.5", 0, DaoValue::Real, 0, 2.5, ""},
      {JetType::Double, 0, u"1e-400", 0, DaoValue::Real, 0, 0.0, ""},
      {JetType::Double, 0, u"1e400", DaoErr::kConversion, DaoValue::Null, 0, 0, ""},
      {JetType::Double, 0, u"+-2", DaoErr::kConversion, DaoValue::Null, 0, 0, ""},
      {JetType::Double, 0, u"1,5", DaoErr::kConversion, DaoValue::Null, 0, 0, ""},
      // Currency and Decimal: a number where it gives back every digit (a
      // whole number of up to 18 digits, up to 15 significant digits), else
      // the exact text.
      {JetType::Currency, 0, u"922337203685477.5807", 0, DaoValue::Text, 0, 0, "922337203685477.5807"},
      {JetType::Currency, 0, u"-922337203685477.5808", 0, DaoValue::Text, 0, 0, "-922337203685477.5808"},
      {JetType::Currency, 0, u"922337203685477.5808", DaoErr::kNumericOverflow, DaoValue::Null, 0, 0, ""},
      {JetType::Currency, 0, u"922337203685477", 0, DaoValue::Integer, 922337203685477, 0, ""},
      {JetType::Currency, 0, u"1.23456", 0, DaoValue::Real, 0, 1.2346, ""},
      {JetType::Currency, 0, u"-.5", 0, DaoValue::Real, 0, -0.5, ""},
      {JetType::Currency, 0, u"-0.00004", 0, DaoValue::Integer, 0, 0, ""},
      {JetType::Currency, 0, u"99999999999.9999", 0, DaoValue::Real, 0, 99999999999.9999, ""},
      {JetType::Currency, 0, u"100000000000.0001", 0, DaoValue::Text, 0, 0, "100000000000.0001"},
      {JetType::Decimal, 0, u"123456789012345678", 0, DaoValue::Integer, 123456789012345678, 0, ""},
      {JetType::Decimal, 0, u"-1234567890123456789", 0, DaoValue::Text, 0, 0, "-1234567890123456789"},
      {JetType::Decimal, 20, u"0.00000000000000012345", 0, DaoValue::Real, 0, 1.2345e-16, ""},
      {JetType::Decimal, 20, u"0.1000000000000000001", 0, DaoValue::Text, 0, 0, "0.10000000000000000010"},
      {JetType::Decimal, 6, u"102030405060.654321", 0, DaoValue::Text, 0, 0, "102030405060.654321"},
      {JetType::DateTime, 0, u"02/29/2000", 0, DaoValue::Text, 0, 0, "2000-02-29"},
      {JetType::DateTime, 0, u"12/29/1899 06:00:00", 0, DaoValue::Text, 0, 0, "1899-12-29 06:00:00"},
      {JetType::DateTime, 0, u"13:05:09", 0, DaoValue::Text, 0, 0, "1899-12-30 13:05:09"},
      {JetType::DateTime, 0, u"02/30/2001", DaoErr::kConversion, DaoValue::Null, 0, 0, ""},
      {JetType::Text, 3, u"abcd", DaoErr::kFieldTooSmall, DaoValue::Null, 0, 0, ""},
      {JetType::Memo, 0, u"x'); DROP TABLE t; --", 0, DaoValue::Text, 0, 0, "x'); DROP TABLE t; --"},
  };
  for (const Case& c : cases) {
    JetColumnDef f;
    f.m_type = c.type;
    // A size of 0 in the table means the default 255. For a Decimal the column is sized 28 and the
    // table's size becomes the scale, so "0.1000000000000000001" at scale 20 comes back padded to
    // 20 decimals.
    f.m_nSize = c.size ? c.size : 255;
    if (c.type == JetType::Decimal) {  // size: the scale of a Decimal(28, size)
      f.m_nSize = 28;
      f.m_nScale = c.size;
    }
    DaoValue v;
    COleVariant var(c.text);
    SCOPED_TRACE(CString(c.text).ToUtf8());
    ASSERT_EQ(ConvertJetValue(f, var, &v), c.code);
    // On a refusal only the code is checked, and the value is not looked at.
    if (c.code) continue;
    EXPECT_EQ(v.m_kind, c.kind);
    if (c.kind == DaoValue::Integer) {
      EXPECT_EQ(v.m_nInt, c.i);
    }
    if (c.kind == DaoValue::Real) {
      EXPECT_EQ(v.m_dReal, c.r);
    }
    if (c.kind == DaoValue::Text) {
      EXPECT_EQ(v.m_strText, c.s);
    }
  }
}

// The window toolkit sets the process locale from the environment: a value's
// text, always written with a point, reads the same under a locale that
// writes "1,5".
TEST(DaoJetSql, DoublesReadTheSameUnderACommaLocale) {
  const CommaLocale& comma = GetCommaLocale();
  // GetCommaLocale fills missing with the reason when no comma locale can be had, and the test is
  // skipped then.
  if (!comma.missing.empty()) GTEST_SKIP() << comma.missing;
  ScopedCommaLocale scoped(comma);
  // ok() tells whether the comma locale actually took effect; the checks below mean nothing
  // otherwise.
  ASSERT_TRUE(scoped.ok());
  JetColumnDef f;
  f.m_type = JetType::Double;
  // The inputs include a plain decimal, a small negative, an exponent form and the six-decimal
  // form "0.500000", each written with a point.
  for (const auto& c : {std::pair<const char16_t*, double>{u"1.5", 1.5}, {u"-0.00035134", -0.00035134},
                        {u"1.234e-07", 1.234e-07}, {u"0.500000", 0.5}}) {
    DaoValue v;
    ASSERT_EQ(ConvertJetValue(f, COleVariant(c.first), &v), 0) << CString(c.first).ToUtf8();
    EXPECT_EQ(v.m_kind, DaoValue::Real);
    EXPECT_EQ(v.m_dReal, c.second);
  }
}

TEST(DaoJetSql, BinaryValuesFromArraysAndHexText) {
  SAFEARRAYBOUND b;
  b.cElements = 3;
  SAFEARRAY* psa = SafeArrayCreate(VT_UI1, 1, &b);
  ASSERT_NE(psa, nullptr);
  for (LONG i = 0; i < 3; ++i) {
    BYTE x = BYTE(0xF0 + i);
    ASSERT_EQ(SafeArrayPutElement(psa, &i, &x), S_OK);
  }
  LONG out = 3;
  BYTE x = 0;
  // Index 3 is past the three elements created, so SafeArrayPutElement refuses it with
  // DISP_E_BADINDEX and the array still holds only F0, F1 and F2.
  EXPECT_EQ(SafeArrayPutElement(psa, &out, &x), DISP_E_BADINDEX);
  VARIANT raw;
  raw.vt = VT_ARRAY | VT_UI1;
  raw.parray = psa;
  COleVariant var(raw);  // deep copy
  // The source array is destroyed before any conversion, so the bytes checked below can only come
  // from var's own copy.
  SafeArrayDestroy(psa);
  EXPECT_EQ(var.vt, VT_ARRAY | VT_UI1);

  JetColumnDef ole;
  ole.m_type = JetType::LongBinary;
  DaoValue v;
  // A LongBinary field takes the byte array as a Blob with the bytes unchanged.
  ASSERT_EQ(ConvertJetValue(ole, var, &v), 0);
  EXPECT_EQ(v.m_kind, DaoValue::Blob);
  EXPECT_EQ(v.m_bytes, (std::vector<BYTE>{0xF0, 0xF1, 0xF2}));

  JetColumnDef bin;
  bin.m_type = JetType::Binary;
  bin.m_nSize = 510;
  // For a Binary field, hex text after 0x gives one byte per two digits: "0xAB05" gives AB then
  // 05.
  ASSERT_EQ(ConvertJetValue(bin, COleVariant(u"0xAB05"), &v), 0);
  EXPECT_EQ(v.m_bytes, (std::vector<BYTE>{0xAB, 0x05}));
  JetColumnDef txt;
  // A column definition left at its defaults refuses the byte array with a conversion error.
  EXPECT_EQ(ConvertJetValue(txt, var, &v), DaoErr::kConversion);
}

// A Yes/No field is never Null in Jet: Null (or nothing) stores No, also in a
// field declared NOT NULL. Other fields keep Null, or refuse it when required.
TEST(DaoJetSql, NullIsNoForYesNoAndNullElsewhere) {
  for (bool required : {false, true}) {
    JetColumnDef yesNo;
    yesNo.m_type = JetType::Boolean;
    yesNo.m_bNotNull = required;
    for (VARTYPE vt : {VT_EMPTY, VT_NULL}) {
      VARIANT null;
      null.vt = vt;
      DaoValue v;
      // v is primed with Text so the test shows that the conversion replaces both the kind and the
      // value left from before.
      v.m_kind = DaoValue::Text;
      v.m_strText = "left from before";
      ASSERT_EQ(ConvertJetValue(yesNo, null, &v), 0);
      EXPECT_EQ(v.m_kind, DaoValue::Integer);
      EXPECT_EQ(v.m_nInt, 0);
    }
    JetColumnDef number;
    number.m_type = JetType::Long;
    number.m_bNotNull = required;
    VARIANT null;
    null.vt = VT_NULL;
    DaoValue v;
    // A Null Long is accepted when optional and refused with kNotNull when required. In both cases
    // v stays Null.
    EXPECT_EQ(ConvertJetValue(number, null, &v), required ? DaoErr::kNotNull : 0);
    EXPECT_EQ(v.m_kind, DaoValue::Null);
  }
}

// The texts the engines write take a short way through the conversion; a text
// with blanks around takes the general one. Both must give the same value for
// every type that trims (Text and Memo keep their blanks), and one value
// converted after another into the same DaoValue must not keep anything of the
// one before.
TEST(DaoJetSql, PlainTextsConvertAsTheGeneralPathConvertsThem) {
  // The texts include the edges of each integer range, stray or doubled signs, exponents, leading
  // or trailing points, dates and times in several forms, an impossible date, true and false
  // words, hex, and non-ASCII characters.
  const char16_t* texts[] = {u"0",        u"-0",        u"-1",     u"1",          u"5",
                             u"255",      u"256",       u"-32768", u"-32769",     u"2147483647",
                             u"2147483648", u"-2147483648", u"-2147483649", u"123456789012345", u"999999999999999",
                             u"1234567890123456", u"-", u"",   u"--1",       u"1-",
                             u"0.500000", u"-36.222200", u"1e3",   u"+7",         u".5",
                             u"5.",       u"1.23456",   u"922337203685477.5807", u"922337203685477.5808",
                             u"102030405060.654321", u"9999999999999999999999999999", u"0.0123",
                             u"01/02/2000", u"12/29/1899 06:00:00", u"13:05:09", u"1:05 PM", u"2000-02-29T23:59:59",
                             u"02/30/2001", u"True", u"no", u"0x1F", u"\u0661\u0662", u"\uFF11"};
  const JetType types[] = {JetType::Boolean, JetType::Byte,   JetType::Integer,  JetType::Long,
                           JetType::Counter, JetType::Single, JetType::Double,   JetType::Currency,
                           JetType::Decimal, JetType::DateTime};
  for (JetType type : types) {
    JetColumnDef f;
    f.m_type = type;
    // Decimal is tested as Decimal(28, 6); every other type gets size 255.
    f.m_nSize = type == JetType::Decimal ? 28 : 255;
    f.m_nScale = type == JetType::Decimal ? 6 : 0;
    // reused lives across all texts of one type, so each conversion into it follows another's
    // result and must leave none of it behind.
    DaoValue reused;
    for (const char16_t* t : texts) {
      SCOPED_TRACE(std::string(JetTypeWord(type)) + " \"" + CString(t).ToUtf8() + "\"");
      DaoValue plain, padded;
      // The plain text's code is the reference: the padded text with two spaces in front and a tab
      // after must give the same code, and so must the reused value.
      const long code = ConvertJetValue(f, COleVariant(CString(t)), &plain);
      EXPECT_EQ(ConvertJetValue(f, COleVariant(u"  " + CString(t) + u"\t"), &padded), code);
      EXPECT_EQ(ConvertJetValue(f, COleVariant(CString(t)), &reused), code);
      if (code) continue;
      // Values are compared through TypedText rather than field by field.
      EXPECT_EQ(TypedText(plain), TypedText(padded));
      EXPECT_EQ(TypedText(plain), TypedText(reused));
    }
  }
  // Text as UTF-8 exactly as CString gives it, lone surrogates included.
  JetColumnDef memo;
  memo.m_type = JetType::Memo;
  // The text holds a valid surrogate pair, a lone high surrogate and a lone low surrogate. The
  // expected UTF-8 is CString's own ToUtf8 of the same text, so the Memo conversion must pass
  // these through unchanged.
  const std::u16string odd = {u'a', 0xD83D, 0xDE00, u'\u00E9', 0xD800, u'z', 0xDC00, u'\u4E2D'};
  DaoValue v;
  ASSERT_EQ(ConvertJetValue(memo, COleVariant(CString(odd)), &v), 0);
  EXPECT_EQ(v.m_strText, CString(odd).ToUtf8());
}
