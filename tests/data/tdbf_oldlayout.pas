{ An address table of the old layout (15 fields, no birthday) written by
  another engine: Free Pascal's TDbf at dBase III level, with the eleven
  .ndx index files of the address book on the plain fields. The converter's
  tests compile this at run time and convert the result.

  Usage: tdbf_oldlayout <folder>   writes Kontaktei.DBF and its index files:
                                   40 addresses, records 2, 5, 8, ... 38
                                   marked deleted (every third from the
                                   second) }
program tdbf_oldlayout;
{$mode objfpc}{$H+}
uses SysUtils, db, dbf;

const
  Names: array[0..9] of string = ('Schmidt', 'meier', 'Zander', 'becker', 'Wagner',
                                  'Hoffmann', 'adler', 'Neumann', 'krause', 'Fuchs');
  Fields: array[0..14] of string = ('NAME', 'VORNAME', 'STRASSE', 'NR', 'PLZ', 'ORT',
                                    'ANRED', 'R', 'TEL', 'LAND', 'ZUSATZ', 'FAX',
                                    'HANDY', 'E_MAIL', 'TELDIENST');
  Widths: array[0..14] of Integer = (100, 100, 100, 8, 5, 100, 20, 1, 80, 100, 100,
                                     80, 80, 80, 80);
  Indexes: array[0..10] of string = ('Name.ndx', 'E_mail.ndx', 'Fax.ndx', 'Handy.ndx',
                                     'Land.ndx', 'Ort.ndx', 'Strasse.ndx', 'Tel.ndx',
                                     'Teldienst.ndx', 'Vorname.ndx', 'Zusatz.ndx');
  IndexFields: array[0..10] of string = ('NAME', 'E_MAIL', 'FAX', 'HANDY', 'LAND', 'ORT',
                                         'STRASSE', 'TEL', 'TELDIENST', 'VORNAME', 'ZUSATZ');
var
  D: TDbf;
  i: Integer;
begin
  D := TDbf.Create(nil);
  try
    D.FilePath := IncludeTrailingPathDelimiter(ParamStr(1));
    D.TableName := 'Kontaktei.DBF';
    D.TableLevel := 3;
    for i := 0 to 14 do
      D.FieldDefs.Add(Fields[i], ftString, Widths[i]);
    D.CreateTable;
    D.Exclusive := True;
    D.Open;
    for i := 0 to 10 do
      D.AddIndex(Indexes[i], IndexFields[i], []);
    for i := 0 to 39 do
    begin
      D.Append;
      D.FieldByName('NAME').AsString := Names[i mod 10] + Format('%.2d', [i]);
      D.FieldByName('VORNAME').AsString := 'Vorname' + IntToStr(i);
      D.FieldByName('STRASSE').AsString := 'Weg ' + IntToStr(i);
      D.FieldByName('PLZ').AsString := Format('%.5d', [10000 + i]);
      D.FieldByName('ORT').AsString := 'Ort' + IntToStr(i mod 7);
      D.FieldByName('TEL').AsString := '0' + IntToStr(300 + i);
      D.FieldByName('E_MAIL').AsString := 'a' + IntToStr(i) + '@example.org';
      D.Post;
    end;
    D.IndexName := '';
    for i := 0 to 39 do
      if i mod 3 = 1 then
      begin
        D.RecNo := i + 1;
        D.Delete;
      end;
    D.Close;
  finally
    D.Free;
  end;
end.
