const TOKEN = '__TOKEN__';
